#pragma once

namespace rattlebone {

// What is done after a play is written to the ledger, while the store
// still holds back termination signals (the score bulletins and the web
// page, kept by a layer above the ledger).
class StoreFollowUp {
  public:
    virtual ~StoreFollowUp() = default;
    // Runs once the caller's record is on the disk and the ledger's lock
    // is released.
    virtual void afterStore() = 0;
};

}  // namespace rattlebone
