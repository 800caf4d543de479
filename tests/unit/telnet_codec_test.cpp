/*
 * Runs telnet byte sequences through a TelnetCodec in memory, with no socket or port. Reads go in
 * through decode, which appends the door's data to a string, while the negotiation replies gather
 * inside the codec until takeReplies hands them over. One codec serves all the reads of a case, so
 * a command or line end cut between two reads has to be carried in its state. The tables check
 * decoding in the answering role and encoding in both roles; the last test follows one server
 * codec from its opening offers through the client's agreement.
 */
#include "line/telnet_codec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rattlebone::testing {
namespace {

using namespace std::string_literals;

// The protocol's bytes, spelt out.
const std::string IAC = "\xff";
// These strings are built from IAC while the file's globals are initialised, which runs from top
// to bottom, so IAC has to stay above them.
const std::string WILL = IAC + "\xfb";
const std::string WONT = IAC + "\xfc";
const std::string DO = IAC + "\xfd";
const std::string DONT = IAC + "\xfe";
const std::string SB = IAC + "\xfa";
const std::string SE = IAC + "\xf0";
// The s suffix keeps the zero byte: built from a plain literal, the string would end at the NUL
// and be empty.
const std::string BINARY = "\x00"s;
const std::string ECHO = "\x01";
const std::string SGA = "\x03";
const std::string TTYPE = "\x18";
const std::string NAWS = "\x1f";

// What a client sends first on connecting (netkit telnet, say): DO SGA,
// WILL TERMINAL-TYPE, WILL NAWS, and its window size, 80x25.
const std::string kClientOpening =
    DO + SGA + WILL + TTYPE + WILL + NAWS + SB + NAWS + "\x00\x50\x00\x19"s + SE;

// DO TERMINAL-TYPE and "keys", as a zlib stream.
const std::string kCompressedKeys = "\x78\x9c\xfb\xff\x57\x22\x3b\xb5\xb2\x18\x00\x11\xa6\x03\xd1"s;

// Every read through one codec: the data the door gets and the replies.
struct Decoded {
    std::string data;
    std::string replies;
};

// The codec comes in by reference, so options agreed in one call still stand in the next. Replies
// are taken once, after the last read: the result shows their order, not which read caused them.
Decoded decodeAll(TelnetCodec& codec, const std::vector<std::string>& reads) {
    Decoded out;
    for (const std::string& read : reads) codec.decode(read, out.data);
    out.replies = codec.takeReplies();
    return out;
}

TEST(TelnetCodec, WhatTheDoorReadsAndWhatItAnswers) {
    struct Case {
        const char* what;
        // Each string is one decode call, so where the strings are divided is part of the case.
        std::vector<std::string> reads;
        std::string data;
        std::string replies;
    };
    // In the first case DO SGA brings WILL SGA, the two WILL requests bring DONT, and the window
    // size brings nothing. In the CR case, 1 CR 2 CR CR LF LF NUL loses just the LF right after a
    // CR. Literals such as "\xf0" "2" are split because a hex escape would take the following
    // digit, or a letter from a to f, as its own.
    const Case cases[] = {
        {"the client's opening negotiation at the ANSI question, then Y and Enter",
         {kClientOpening, "Y\r\n"},
         "Y\r",
         WILL + SGA + DONT + TTYPE + DONT + NAWS},
        {"opening negotiation and the answer in one read",
         {kClientOpening + "Y\r"s + "\0"s},
         "Y\r",
         WILL + SGA + DONT + TTYPE + DONT + NAWS},
        {"NAWS subnegotiation split across reads",
         {"1" + SB + NAWS + "\x00"s, "\x50\x00"s, "\x19"s + IAC,
          "\xf0"
          "2"},
         "12",
         ""},
        {"TERMINAL-TYPE IS split inside the name and before SE",
         {"a" + SB + TTYPE + "\x00xte"s, "rm", IAC,
          "\xf0"
          "b"},
         "ab",
         ""},
        {"an escaped 0xFF inside a subnegotiation",
         {SB + NAWS + IAC + IAC + "\x10" + SE + "c"},
         "c",
         ""},
        {"IAC IAC is one 0xFF", {"x" + IAC + IAC + "y"}, "x\xffy", ""},
        {"IAC IAC split across reads", {"x" + IAC, IAC + "y"}, "x\xffy", ""},
        {"IAC as the last byte of a read, a command next", {"x" + IAC, "\xf1y"}, "xy", ""},
        {"IAC and DO as the last bytes of reads", {IAC, "\xfd", ECHO + "z"}, "z", WILL + ECHO},
        {"CR NUL and CR LF are one CR",
         {"1\r\0"
          "2\r\n3"s},
         "1\r2\r3",
         ""},
        {"CR NUL split across reads", {"1\r", "\0"s, "2"}, "1\r2", ""},
        {"CR LF split across reads", {"1\r", "\n2"}, "1\r2", ""},
        {"a CR then anything else, and LF or NUL alone, are kept",
         {"1\r2\r\r\n\n\0"s},
         "1\r2\r\r\n\0"s,
         ""},
        {"commands are consumed: AYT, IP, BREAK, GA, NOP, DM, EC, EL",
         {IAC + "\xf6" + IAC + "\xf4" + IAC + "\xf3" + IAC + "\xf9" + IAC + "\xf1" + IAC + "\xf2" +
          IAC + "\xf7" + IAC + "\xf8" + "k"},
         "k",
         ""},
        {"echo, go-aheads and binary are agreed to, on either side",
         {DO + ECHO + DO + SGA + WILL + SGA + DO + BINARY + WILL + BINARY},
         "",
         WILL + ECHO + WILL + SGA + DO + SGA + WILL + BINARY + DO + BINARY},
        {"the client may not echo, and other options are refused",
         {WILL + ECHO + DO + TTYPE + DO + "\x22" + WILL + "\x27"},
         "",
         DONT + ECHO + WONT + TTYPE + WONT + "\x22" + DONT + "\x27"},
        {"an option asked twice is answered once", {DO + ECHO, DO + ECHO + "e"}, "e", WILL + ECHO},
        {"a refusal of what the door never started needs no answer",
         {DONT + ECHO + WONT + NAWS + "f"},
         "f",
         ""},
        {"the rest of an overlong subnegotiation is no data",
         {SB + TTYPE + std::string(20000, 'a'), std::string(100, 'a') + SE + "g"},
         "g",
         ""},
        {"a compressed stream the client was never offered is dropped, its negotiation too",
         {SB + "\x56" + SE + kCompressedKeys, "h"},
         "h",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new codec for each case, since an option agreed earlier would silence the reply a
        // later case expects.
        TelnetCodec codec(TelnetRole::kAnswer);
        Decoded out = decodeAll(codec, c.reads);
        EXPECT_EQ(out.data, c.data);
        EXPECT_EQ(out.replies, c.replies);
    }
}

TEST(TelnetCodec, TheDoorsBytesOnTheWire) {
    struct Case {
        const char* what;
        std::string data;
        std::string wire;
    };
    // A bare CR gains no NUL here, although decoding drops a NUL that follows a CR.
    const Case cases[] = {
        {"text and escape sequences as they are", "\x1b[1mHi\x1b[0m", "\x1b[1mHi\x1b[0m"},
        {"every 0xFF doubled",
         "\xff"
         "a\xff\xff",
         "\xff\xff"
         "a\xff\xff\xff\xff"},
        {"CR LF and a bare CR as the door writes them", "a\r\nb\r", "a\r\nb\r"},
        {"NUL and the other bytes of code page 437", "\0\x80\xdb\xfe"s, "\0\x80\xdb\xfe"s},
    };
    // Encoding has to give the same bytes in either role, and before any negotiation has been
    // decoded.
    for (TelnetRole role : {TelnetRole::kAnswer, TelnetRole::kServer}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            TelnetCodec codec(role);
            std::string wire;
            codec.encode(c.data, wire);
            EXPECT_EQ(wire, c.wire);
        }
    }
}

TEST(TelnetCodec, OnlyTheServerSpeaksFirst) {
    TelnetCodec answer(TelnetRole::kAnswer);
    EXPECT_FALSE(answer.hasReplies());
    EXPECT_EQ(answer.takeReplies(), "");

    TelnetCodec server(TelnetRole::kServer);
    // An assertion that stops the test, as the later steps depend on the offers having been made.
    ASSERT_TRUE(server.hasReplies());
    EXPECT_EQ(server.takeReplies(), WILL + ECHO + WILL + SGA + WILL + BINARY + DO + BINARY);
    EXPECT_FALSE(server.hasReplies());

    // The client agrees: nothing more is said. Its own requests are still
    // answered, and its turning echo off again is acknowledged.
    Decoded agreed = decodeAll(server, {DO + ECHO + DO + SGA + DO + BINARY + WILL + BINARY});
    // These four commands answer the four offers taken above. The same DO ECHO makes an answering
    // codec reply WILL ECHO, but here the offer has already said it.
    EXPECT_EQ(agreed.replies, "");
    Decoded more = decodeAll(server, {kClientOpening + DONT + ECHO + "Y"});
    EXPECT_EQ(more.data, "Y");
    // The opening's DO SGA gets no reply this time because SGA is already agreed; DONT ECHO does,
    // because it changes an option that was on.
    EXPECT_EQ(more.replies, DONT + TTYPE + DONT + NAWS + WONT + ECHO);
}

}  // namespace
}  // namespace rattlebone::testing
