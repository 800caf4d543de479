/*
 * Passes each file service call to another service with the same arguments and returns its answer
 * unchanged. A derived class overrides the calls it wants to observe and still reaches the real
 * work through inner(). The wrapper keeps no state beyond the reference, so handles, locks and
 * open files all live in the inner service, and a handle got through the wrapper is the inner
 * service's own.
 */
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_service.h"

namespace rattlebone::testing {

// A file service that hands every call to another one: the base of the
// wrappers that watch what the door does with its files (the lock taken,
// the records read under it) by overriding only the calls they watch.
class ForwardingFiles : public FileService {
  public:
    // Only a reference is kept, so the inner service must outlive the wrapper.
    explicit ForwardingFiles(FileService& inner) : inner_(inner) {}

    // The check is moved into the inner service and not kept here, so a derived class that wants
    // to see or wrap it must override this call.
    void setReadCheck(std::function<void()> check) override {
        inner_.setReadCheck(std::move(check));
    }
    int openTextInput(const std::string& p, Where w) override { return inner_.openTextInput(p, w); }
    bool atEnd(int h) override { return inner_.atEnd(h); }
    std::string readLine(int h, Where w) override { return inner_.readLine(h, w); }
    int openRecordFile(const std::string& p, int n, Where w) override {
        return inner_.openRecordFile(p, n, w);
    }
    std::uint64_t length(int h, Where w) override { return inner_.length(h, w); }
    Identity identity(int h, Where w) override { return inner_.identity(h, w); }
    // The span is handed on as it is, so the inner service fills the caller's buffer directly. An
    // override that inspects the record has to look at it after the forwarded call returns.
    bool readRecord(int h, std::uint64_t n, std::span<unsigned char> r, Where w) override {
        return inner_.readRecord(h, n, r, w);
    }
    std::uint64_t readRecords(int h, std::uint64_t f, std::uint64_t c, std::span<unsigned char> b,
                              Where w) override {
        return inner_.readRecords(h, f, c, b, w);
    }
    void writeRecord(int h, std::uint64_t n, std::span<const unsigned char> r, Where w) override {
        inner_.writeRecord(h, n, r, w);
    }
    // The two locking calls are forwarded separately, so a wrapper that watches for a lock being
    // taken has to override both.
    bool tryLockExclusive(int h, Where w) override { return inner_.tryLockExclusive(h, w); }
    bool lockExclusiveWithin(int h, double seconds, Where w) override {
        return inner_.lockExclusiveWithin(h, seconds, w);
    }
    int openAppend(const std::string& p, Where w) override { return inner_.openAppend(p, w); }
    void write(int h, std::string_view b, Where w) override { inner_.write(h, b, w); }
    void replaceFile(const std::string& p, std::string_view c, Where w) override {
        inner_.replaceFile(p, c, w);
    }
    int openReplacement(const std::string& p, Where w) override {
        return inner_.openReplacement(p, w);
    }
    void flushReplacement(int h, Where w) override { inner_.flushReplacement(h, w); }
    void putInPlace(int h, Where w) override { inner_.putInPlace(h, w); }
    void remove(const std::string& p, Where w) override { inner_.remove(p, w); }
    EntryKind entryKind(const std::string& p) override { return inner_.entryKind(p); }
    std::vector<std::string> spellingsOf(const std::string& p) override {
        return inner_.spellingsOf(p);
    }
    bool renameIfFree(const std::string& f, const std::string& t, Where w) override {
        return inner_.renameIfFree(f, t, w);
    }
    bool copyIfFree(const std::string& f, const std::string& t, Where w) override {
        return inner_.copyIfFree(f, t, w);
    }
    std::string targetPath(const std::string& p) override { return inner_.targetPath(p); }
    std::optional<Identity> identityOf(const std::string& p) override {
        return inner_.identityOf(p);
    }
    bool mayWrite(const std::string& p) override { return inner_.mayWrite(p); }
    std::optional<unsigned> permissionsOf(const std::string& p) override {
        return inner_.permissionsOf(p);
    }
    // The results come back through `into` and `size`, which are the caller's own objects; an
    // override can read them once the call has returned.
    bool readWhole(const std::string& p, std::uint64_t limit, std::string& into,
                   std::uint64_t& size, Where w) override {
        return inner_.readWhole(p, limit, into, size, w);
    }
    bool createIfFree(const std::string& p, Where w) override { return inner_.createIfFree(p, w); }
    bool makeDirectory(const std::string& p, Where w) override { return inner_.makeDirectory(p, w); }
    std::vector<std::string> namesIn(const std::string& p, Where w) override {
        return inner_.namesIn(p, w);
    }
    std::string shownPath(const std::string& p) const override { return inner_.shownPath(p); }
    void close(int h) override { inner_.close(h); }
    // This goes to the inner service as a whole and is not limited to handles opened through this
    // wrapper.
    void closeAll() override { inner_.closeAll(); }
    int openCount() const override { return inner_.openCount(); }

  protected:
    // Calls made through this skip the derived class's own overrides, so an override can use it to
    // do the real work without calling itself.
    FileService& inner() { return inner_; }
    FileService& inner_;
};

}  // namespace rattlebone::testing
