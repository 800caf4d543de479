#pragma once

#include "tools/ledger_session.h"
#include "tools/ledger_tool_status.h"

namespace rattlebone {

// `rattlebone ledger check`, `repair` and `delete`: the commands that go
// through the whole file and, but for check, stream a new one into its
// atomic replacement (FileService::openReplacement), which is put in place
// only when it is whole. check and repair first make sure that the file is
// a ledger (LedgerSurvey::isLedger); a repair never rewrites one that is
// not.
class LedgerMending {
  public:
    explicit LedgerMending(LedgerSession& session) : session_(session) {}

    LedgerToolStatus check();
    LedgerToolStatus repair();
    // Removes every record of `name` (the ledger's form).
    LedgerToolStatus remove(const std::string& name);

  private:
    LedgerSession& session_;
};

}  // namespace rattlebone
