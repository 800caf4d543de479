// The telnet layer of the caller's line. The first byte chooses the role
// and the mode. In the built mode the rest is a script that builds a
// client's byte stream from pieces (data runs, negotiations,
// subnegotiations, commands, read boundaries) while it keeps the data a
// correct decoder must give: decoding the stream, in the script's reads
// and in one read, gives exactly that data. In the raw mode the rest is
// the stream itself, cut in two reads at a point the second byte chooses.
// Either way the answers are whole negotiation commands, no more than one
// per command received, and the door's bytes survive the trip to the wire
// and back.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "line/telnet_codec.h"

using namespace rattlebone;

namespace {

constexpr unsigned char kIac = 0xFF;

// The data a door gets for the client's data bytes: a CR followed by LF or
// NUL is one CR.
std::string lineEndsFolded(const std::string& data) {
    std::string folded;
    bool afterCr = false;
    for (char c : data) {
        if (!(afterCr && (c == '\n' || c == '\0'))) folded.push_back(c);
        afterCr = c == '\r';
    }
    return folded;
}

std::string escaped(const std::string& data) {
    std::string wire;
    for (char c : data) {
        wire.push_back(c);
        if (static_cast<unsigned char>(c) == kIac) wire.push_back(c);
    }
    return wire;
}

// Replies are IAC WILL/WONT/DO/DONT option triples, at most `limit` of them.
void requireWholeAnswers(const std::string& replies, std::size_t limit) {
    fuzzing::require(replies.size() % 3 == 0, "a reply that is no whole command");
    fuzzing::require(replies.size() / 3 <= limit, "more answers than commands received");
    for (std::size_t i = 0; i < replies.size(); i += 3) {
        const auto iac = static_cast<unsigned char>(replies[i]);
        const auto verb = static_cast<unsigned char>(replies[i + 1]);
        fuzzing::require(iac == kIac && verb >= 0xFB && verb <= 0xFE, "a reply that is no answer");
    }
}

struct Decoded {
    std::string data;
    std::string replies;
    bool compressed = false;  // the client started a compressed stream
};

Decoded decodeInReads(TelnetRole role, const std::string& wire,
                      const std::vector<std::size_t>& cuts) {
    TelnetCodec codec(role);
    codec.takeReplies();  // the server's offers
    Decoded out;
    std::size_t from = 0;
    for (std::size_t cut : cuts) {
        codec.decode(std::string_view(wire).substr(from, cut - from), out.data);
        from = cut;
    }
    codec.decode(std::string_view(wire).substr(from), out.data);
    out.replies = codec.takeReplies();
    out.compressed = codec.sawCompressedStream();
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const TelnetRole role = (data[0] & 1) != 0 ? TelnetRole::kServer : TelnetRole::kAnswer;
    const bool raw = (data[0] & 2) != 0;
    std::size_t at = 1;
    auto next = [&]() -> std::uint8_t { return at < size ? data[at++] : 0; };

    std::string wire;
    std::string expected;
    std::vector<std::size_t> cuts;
    std::size_t commands = 0;
    if (raw) {
        std::size_t cutAt = next();
        wire.assign(reinterpret_cast<const char*>(data + at), size - at);
        if (!wire.empty()) cuts.push_back(cutAt % (wire.size() + 1));
        for (char c : wire) commands += static_cast<unsigned char>(c) == kIac;
    } else {
        while (at < size) {
            switch (next() % 5) {
                case 0: {  // data
                    std::string run;
                    for (int n = next() % 16; n > 0 && at < size; --n)
                        run.push_back(static_cast<char>(next()));
                    expected += run;
                    wire += escaped(run);
                    break;
                }
                case 1:  // WILL, WONT, DO or DONT an option
                    wire.push_back(static_cast<char>(kIac));
                    wire.push_back(static_cast<char>(0xFB + next() % 4));
                    wire.push_back(static_cast<char>(next()));
                    ++commands;
                    break;
                case 2: {  // a subnegotiation (not the start of a compressed stream)
                    std::uint8_t option = next();
                    if (option == 86) option = 87;
                    std::string content;
                    for (int n = next() % 16; n > 0 && at < size; --n)
                        content.push_back(static_cast<char>(next()));
                    wire += "\xff\xfa";
                    wire.push_back(static_cast<char>(option));
                    wire += escaped(content) + "\xff\xf0";
                    break;
                }
                case 3: {  // another command: any byte but those of SB and negotiation
                    std::uint8_t command = next();
                    if (command >= 0xFA) command = 0xF1;
                    wire.push_back(static_cast<char>(kIac));
                    wire.push_back(static_cast<char>(command));
                    break;
                }
                default:  // the end of one read
                    cuts.push_back(wire.size());
                    break;
            }
        }
    }

    const Decoded inReads = decodeInReads(role, wire, cuts);
    const Decoded whole = decodeInReads(role, wire, {});
    requireWholeAnswers(inReads.replies, commands);
    if (!raw) {
        fuzzing::require(inReads.data == lineEndsFolded(expected),
                         "the data read differs from the data sent");
    }
    // A compressed stream ends at an error together with the rest of its
    // read, so there the cuts may change what is dropped. (Such a stream
    // can also start where an aborted subnegotiation leaves libtelnet, so
    // the codec says when one began.)
    if (!inReads.compressed && !whole.compressed) {
        fuzzing::require(inReads.data == whole.data, "the reads' boundaries changed the data");
        fuzzing::require(inReads.replies == whole.replies,
                         "the reads' boundaries changed the answers");
    }

    // The door's bytes: each 0xFF doubled, and read back as sent.
    const std::string sent(reinterpret_cast<const char*>(data), size);
    TelnetCodec door(role);
    std::string onWire;
    door.encode(sent, onWire);
    fuzzing::require(onWire == escaped(sent), "the door's bytes are changed on the wire");
    TelnetCodec peer(TelnetRole::kAnswer);
    std::string back;
    peer.decode(onWire, back);
    fuzzing::require(back == lineEndsFolded(sent), "the door's bytes do not read back");
    fuzzing::require(!peer.hasReplies(), "data taken for negotiation");
    return 0;
}
