// The source manager's TWAIN state machine, triplet by triplet: what each state accepts,
// the condition codes of refusals, the transfer count and the pending transfers.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "SaneTestDevice.h"
#include "acquisition/GlobalMemory.h"
#include "acquisition/SourceManagerLibrary.h"
#include "acquisition/TwainTypes.h"

namespace sanetest {
namespace {

// Talks to the library directly, as a TWAIN application would.
class Manager {
 public:
  // A constructor cannot use the fatal ASSERT form, so a failed load is reported here and the test
  // goes on.
  Manager() { EXPECT_TRUE(library_.Load()); }
  // Steps down from whatever state the test stopped in: end the transfer, drop the pending ones,
  // disable, close the source, close the manager, unload. Calls that do not fit the current state
  // are refused, and the results are ignored for that reason. The order matters, as a source
  // cannot be closed while enabled, nor the manager while a source is open.
  ~Manager() {
    TW_PENDINGXFERS pending{};
    TW_USERINTERFACE ui{};
    Source(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending);
    Source(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending);
    Source(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
    Control(DAT_IDENTITY, MSG_CLOSEDS, &source_);
    Control(DAT_PARENT, MSG_CLOSEDSM, &parent_);
    library_.Unload();
  }

  // The null destination addresses the source manager itself.
  TW_UINT16 Control(TW_UINT16 dat, TW_UINT16 message, TW_MEMREF data) {
    return library_.Entry()(&app_, nullptr, DG_CONTROL, dat, message, data);
  }
  // Addresses the source named by source_, which means something to the manager only after
  // MSG_OPENDS; before that the answer is a bad destination.
  TW_UINT16 Source(TW_UINT32 group, TW_UINT16 dat, TW_UINT16 message, TW_MEMREF data) {
    return library_.Entry()(&app_, &source_, group, dat, message, data);
  }
  // Asks the manager, also for refusals that came from a source. Read it right after the refused
  // call, before another call can set a new condition.
  TW_UINT16 Condition() {
    TW_STATUS status{};
    EXPECT_EQ(Control(DAT_STATUS, MSG_GET, &status), TWRC_SUCCESS);
    return status.ConditionCode;
  }

  // Brings the session to `state` (2 loaded ... 5 enabled without interface).
  void Reach(int state) {
    // The steps add up from state 2, so call this once on a fresh Manager: opening the manager a
    // second time is refused. A failed ASSERT leaves only this method, and the calling test
    // carries on.
    if (state >= 3) {
      ASSERT_EQ(Control(DAT_PARENT, MSG_OPENDSM, &parent_), TWRC_SUCCESS);
    }
    if (state >= 4) {
      // Fills source_ with the first source listed, which the next call then opens.
      ASSERT_EQ(Control(DAT_IDENTITY, MSG_GETFIRST, &source_), TWRC_SUCCESS);
      ASSERT_EQ(Control(DAT_IDENTITY, MSG_OPENDS, &source_), TWRC_SUCCESS);
    }
    if (state >= 5) {
      TW_USERINTERFACE ui{0, 0, nullptr};
      ASSERT_EQ(Source(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_SUCCESS);
    }
  }

  // Waits (at most about ten seconds) for the source's first message after enabling.
  TW_UINT16 NextSourceMessage() {
    for (int i = 0; i < 1000; ++i) {
      // Set to MSG_NULL again for each poll, so a message from an earlier one cannot be mistaken
      // for a new one.
      TW_EVENT event{nullptr, MSG_NULL};
      const TW_UINT16 result = Source(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event);
      // TWRC_DSEVENT says that the source has put a message for the application into the event;
      // otherwise the poll goes on.
      if (result == TWRC_DSEVENT) return event.TWMessage;
      EXPECT_EQ(result, TWRC_NOTDSEVENT);
      // The tests run no Qt event loop of their own, so pending events are handled here between
      // polls.
      QCoreApplication::processEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "the source said nothing";
    return MSG_NULL;
  }

  // itemType can be set to something other than TWTY_INT16 to offer the source a container of the
  // wrong type.
  TW_UINT16 SetTransferCount(TW_INT16 count, TW_UINT16 itemType = TWTY_INT16) {
    // Stays the caller's: the block is freed on return, once the source has answered.
    const TGlobalBlock container(GlobalBlockAlloc(sizeof(TW_ONEVALUE)));
    {
      // The inner scope ends the lock before the source is given the handle.
      const TGlobalBlockLock lock(container.get());
      // Sign-extended to 32 bits, so -1 is stored as 0xffffffff and its low 16 bits still read as
      // -1.
      const TW_ONEVALUE value{itemType, static_cast<TW_UINT32>(static_cast<TW_INT32>(count))};
      std::memcpy(lock.Data(), &value, sizeof value);
    }
    TW_CAPABILITY capability{CAP_XFERCOUNT, TWON_ONEVALUE, container.get()};
    return Source(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &capability);
  }

  // Transfers pages until none is pending; the pending counts after each.
  std::vector<TW_UINT16> TransferAll() {
    std::vector<TW_UINT16> counts;
    // The 1 only gets the loop started. 0xffff counts as pages still pending, and the limit of 20
    // ends the loop if the source never reports 0.
    for (TW_UINT16 count = 1; count != 0 && counts.size() < 20;) {
      TW_HANDLE dib = nullptr;
      EXPECT_EQ(Source(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &dib), TWRC_XFERDONE);
      EXPECT_GT(GlobalBlockSize(dib), sizeof(DibInfoHeader));
      // The transferred block belongs to the application, which has to free it.
      GlobalBlockFree(dib);
      TW_PENDINGXFERS pending{};
      // Each transfer has to be ended before the next one; the answer carries the number of pages
      // still to come.
      EXPECT_EQ(Source(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
      count = pending.Count;
      counts.push_back(count);
    }
    return counts;
  }

  TW_IDENTITY app_{};
  // Open to the tests, since they pass it in identity calls and set its Id themselves.
  TW_IDENTITY source_{};
  TW_HANDLE parent_ = nullptr;

 private:
  TSourceManagerLibrary library_;
};

// Takes the configuration folder and environment from SaneTestDevice, but drives the library
// through Manager instead of component_.
class SaneProtocol : public SaneTestDevice {};

// One refused call. State goes to Manager::Reach, and ToSource chooses the destination. Group
// counts only for calls to the source, as Control sends DG_CONTROL itself.
struct Refusal {
  const char* Name;
  int State;
  bool ToSource;
  TW_UINT32 Group;
  TW_UINT16 Dat;
  TW_UINT16 Message;
  TW_UINT16 Result;
  TW_UINT16 Condition;
};

// The condition depends on the state as well as the triplet: MSG_ENABLEDS gives TWCC_BADDEST while
// no source is open and TWCC_SEQERROR once it is enabled. The cases in state 5 do not poll for
// messages, so MSG_XFERREADY has not been handed over when their call is made.
TEST_F(SaneProtocol, EachStateAcceptsOnlyItsCalls) {
  const Refusal cases[] = {
      {"list before opening", 2, false, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, TWRC_FAILURE,
       TWCC_SEQERROR},
      {"open a source before the manager", 2, false, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS,
       TWRC_FAILURE, TWCC_SEQERROR},
      {"close the manager before opening", 2, false, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM,
       TWRC_FAILURE, TWCC_SEQERROR},
      {"open the manager twice", 3, false, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, TWRC_FAILURE,
       TWCC_SEQERROR},
      {"close a source never opened", 3, false, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, TWRC_FAILURE,
       TWCC_SEQERROR},
      {"enable a source never opened", 3, true, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS,
       TWRC_FAILURE, TWCC_BADDEST},
      {"close the manager with a source open", 4, false, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM,
       TWRC_FAILURE, TWCC_SEQERROR},
      {"a second source", 4, false, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, TWRC_FAILURE,
       TWCC_MAXCONNECTIONS},
      {"disable before enabling", 4, true, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS,
       TWRC_FAILURE, TWCC_SEQERROR},
      {"transfer before enabling", 4, true, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, TWRC_FAILURE,
       TWCC_SEQERROR},
      {"events before enabling", 4, true, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, TWRC_FAILURE,
       TWCC_SEQERROR},
      {"end a transfer before enabling", 4, true, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER,
       TWRC_FAILURE, TWCC_SEQERROR},
      {"a triplet nobody knows", 4, true, DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, TWRC_FAILURE,
       TWCC_BADPROTOCOL},
      {"close the source while enabled", 5, false, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS,
       TWRC_FAILURE, TWCC_SEQERROR},
      {"enable twice", 5, true, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, TWRC_FAILURE,
       TWCC_SEQERROR},
      {"transfer before the page is ready", 5, true, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET,
       TWRC_FAILURE, TWCC_SEQERROR},
      {"reset before the page is ready", 5, true, DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET,
       TWRC_FAILURE, TWCC_SEQERROR},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.Name);
    // A new session for each case, so that one refusal cannot influence the next.
    Manager manager;
    manager.Reach(c.State);
    // A zeroed buffer with room to spare serves as the data of the triplets that are not about an
    // identity.
    std::vector<uint8_t> data(512, 0);
    // Below state 4 no source has been listed and the Id would be 0. Using 1, the number of the
    // first source in the list, makes the refusal one about the state and not about an unknown
    // source.
    manager.source_.Id = c.State >= 4 ? manager.source_.Id : 1;
    const TW_UINT16 result =
        c.ToSource
            ? manager.Source(c.Group, c.Dat, c.Message, data.data())
            : manager.Control(
                  c.Dat, c.Message,
                  c.Dat == DAT_IDENTITY ? static_cast<TW_MEMREF>(&manager.source_) : data.data());
    EXPECT_EQ(result, c.Result);
    // The status is answered in state 2 as well, before the manager is open.
    EXPECT_EQ(manager.Condition(), c.Condition);
  }
}

TEST_F(SaneProtocol, SourcesAreListedUntilTheEndOfTheList) {
  Manager manager;
  manager.Reach(3);
  TW_IDENTITY identity{};
  std::vector<std::string> names;
  // Has no end condition of its own: the first answer other than success ends it, and that has to
  // be TWRC_ENDOFLIST.
  for (TW_UINT16 message = MSG_GETFIRST;; message = MSG_GETNEXT) {
    const TW_UINT16 result = manager.Control(DAT_IDENTITY, message, &identity);
    if (result != TWRC_SUCCESS) {
      EXPECT_EQ(result, TWRC_ENDOFLIST);
      break;
    }
    names.emplace_back(identity.ProductName);
    EXPECT_STREQ(identity.Manufacturer, "Noname");
    EXPECT_STREQ(identity.ProductFamily, "virtual device");
    // Ids count from 1 in list order; the name has already been added, so the size is the number
    // of this source.
    EXPECT_EQ(identity.Id, names.size());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"test:0", "test:1"}));
  // Asking again past the end gives the same answer and does not start over.
  EXPECT_EQ(manager.Control(DAT_IDENTITY, MSG_GETNEXT, &identity), TWRC_ENDOFLIST);
}

TEST_F(SaneProtocol, TransferCountIsSetAndReadBack) {
  Manager manager;
  manager.Reach(4);
  // A count of 0 and a value of the wrong item type are both refused as bad values before the
  // valid count is set.
  EXPECT_EQ(manager.SetTransferCount(0), TWRC_FAILURE);
  EXPECT_EQ(manager.Condition(), TWCC_BADVALUE);
  EXPECT_EQ(manager.SetTransferCount(3, TWTY_UINT32), TWRC_FAILURE);
  EXPECT_EQ(manager.Condition(), TWCC_BADVALUE);
  EXPECT_EQ(manager.SetTransferCount(3), TWRC_SUCCESS);
  for (TW_UINT16 message : {MSG_GET, MSG_GETCURRENT, MSG_GETDEFAULT}) {
    SCOPED_TRACE(message);
    // The container goes in empty: the source allocates it and reports its type, and the
    // application frees it.
    TW_CAPABILITY capability{CAP_XFERCOUNT, TWON_DONTCARE16, nullptr};
    ASSERT_EQ(manager.Source(DG_CONTROL, DAT_CAPABILITY, message, &capability), TWRC_SUCCESS);
    EXPECT_EQ(capability.ConType, TWON_ONEVALUE);
    TW_ONEVALUE value{};
    {
      // The lock ends with this scope, before the block is freed.
      const TGlobalBlockLock lock(capability.hContainer);
      ASSERT_EQ(lock.Size(), sizeof value);
      std::memcpy(&value, lock.Data(), sizeof value);
    }
    GlobalBlockFree(capability.hContainer);
    EXPECT_EQ(value.ItemType, TWTY_INT16);
    // The 16-bit value sits in the low half of Item. The default stays -1 after a count of 3 was
    // set, while the other two messages report the 3.
    EXPECT_EQ(static_cast<TW_INT16>(value.Item & 0xffff), message == MSG_GETDEFAULT ? -1 : 3);
  }
  TW_CAPABILITY other{ICAP_PIXELTYPE, TWON_DONTCARE16, nullptr};
  EXPECT_EQ(manager.Source(DG_CONTROL, DAT_CAPABILITY, MSG_GET, &other), TWRC_FAILURE);
  EXPECT_EQ(manager.Condition(), TWCC_BADCAP);
}

// The feeder holds ten pages. With no limit (-1) the number left is unknown, so nine pages report
// 0xffff and the tenth 0. With 3 the batch ends at the count. With 12 the ninth page reports 3,
// but after the tenth the feeder is empty and the count drops to 0 instead of 2.
TEST_F(SaneProtocol, FeederPendingTransfersCountDown) {
  const struct {
    TW_INT16 TransferCount;
    std::vector<TW_UINT16> Pending;
  } cases[] = {
      {-1, {0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0}},
      {3, {2, 1, 0}},
      {12, {11, 10, 9, 8, 7, 6, 5, 4, 3, 0}},
  };
  UseTestConfig("mode Color\nscan-source \"Automatic Document Feeder\"\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.TransferCount);
    Manager manager;
    // Stops at state 4, because the count has to be set between opening and enabling the source.
    manager.Reach(4);
    ASSERT_EQ(manager.SetTransferCount(c.TransferCount), TWRC_SUCCESS);
    TW_USERINTERFACE ui{0, 0, nullptr};
    ASSERT_EQ(manager.Source(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_SUCCESS);
    // Fatal, since a transfer is refused until the source has said that a page is ready.
    ASSERT_EQ(manager.NextSourceMessage(), MSG_XFERREADY);
    EXPECT_EQ(manager.TransferAll(), c.Pending);
    // Without an interface of its own the source asks to be closed once its pages are out.
    EXPECT_EQ(manager.NextSourceMessage(), MSG_CLOSEDSREQ);
  }
}

// A feeder batch ends with the backend's reader threads winding down; closing and reopening
// the manager right after it, again and again, must give a whole batch every time.
TEST_F(SaneProtocol, FeederBatchesFollowOneAnotherAcrossReopenedManagers) {
  UseTestConfig("mode Color\nscan-source \"Automatic Document Feeder\"\n");
  // Ten pages with no transfer count set, so the number left stays unknown until the last.
  const std::vector<TW_UINT16> wholeFeeder{0xffff, 0xffff, 0xffff, 0xffff, 0xffff,
                                           0xffff, 0xffff, 0xffff, 0xffff, 0};
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    // Destroyed at the end of each round, which closes and unloads everything with no pause before
    // the next load.
    Manager manager;
    manager.Reach(5);
    ASSERT_EQ(manager.NextSourceMessage(), MSG_XFERREADY);
    ASSERT_EQ(manager.TransferAll(), wholeFeeder);
    ASSERT_EQ(manager.NextSourceMessage(), MSG_CLOSEDSREQ);
  }
}

// The worker hangs in the first frame, with a bound within frames so long that only the
// cancel can end the wait: disabling (the scan dialog's Cancel, a program that closes) tells
// the batch to stop, kills the worker when it does not answer, and returns.
TEST_F(SaneProtocol, DisablingDuringAHungFrameKillsTheWorker) {
  UseTestConfig("mode Color\n");
  // Ten minutes, far longer than the test may take.
  setenv("PAPERLOOM_SANE_WORKER_TIMEOUT_MS", "600000", 1);
  setenv("PAPERLOOM_SANE_WORKER_FAULT", "hang:1", 1);
  {
    Manager manager;
    manager.Reach(5);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // into the frame
    TW_EVENT event{nullptr, MSG_NULL};
    // The frame is still hanging, so there is no message to hand over yet.
    EXPECT_EQ(manager.Source(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event), TWRC_NOTDSEVENT);
    TW_USERINTERFACE ui{};
    EXPECT_EQ(manager.Source(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui), TWRC_SUCCESS);
    // Succeeds only if the disabling really brought the session back to state 4.
    EXPECT_EQ(manager.Control(DAT_IDENTITY, MSG_CLOSEDS, &manager.source_), TWRC_SUCCESS);
  }
  // Unreaped children count as well, so 0 means the worker was both ended and waited for.
  EXPECT_EQ(WorkerProcesses(), 0);

  // With the fault gone, a new session in the same process must scan normally. No feeder is
  // configured, so there is one page and nothing pending after it.
  unsetenv("PAPERLOOM_SANE_WORKER_FAULT");
  Manager manager;
  manager.Reach(5);
  ASSERT_EQ(manager.NextSourceMessage(), MSG_XFERREADY);
  EXPECT_EQ(manager.TransferAll(), std::vector<TW_UINT16>{0});
}

}  // namespace
}  // namespace sanetest
