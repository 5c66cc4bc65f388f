// The frame flush of the work queues: only with the mutex taken at once, the
// position updates above the user's id, client events with FLAPS_SET wrapped
// in control releases, creations remembered by their send id, removals, and
// what a failed call leaves behind.
#include <gtest/gtest.h>

#include <thread>

#include "simlink/work_queue_flush.h"
#include "simlink_fixture.h"

namespace qhv {
namespace {

using test::SimLinkTest;

// The helpers fill the queues under simConnectMutex and release it before returning, because the
// flush only tries the mutex and skips the frame when it is taken. Calls that reach the simulator
// are recorded as text in calls.lines, in order.
class WorkQueueFlush : public SimLinkTest {
 protected:
  // Producers write to the back buffer and the flush reads the front one, so the exchange is what
  // makes the entry visible to the flush. The object id is the last field of the record.
  void queuePosition(int32_t objectId, double latitude) {
    std::lock_guard lock(simConnectMutex);
    auto& queues = gf_simWorkQueues();
    queues.backBuffer().push_back({latitude, 0, 0, 0, 0, 0, 0, 0, objectId});
    queues.exchangePositionBuffers();
  }
  static CreationRequest creation(uint32_t hexid, std::string callsign) {
    CreationRequest r;
    r.hexid = hexid;
    r.callsign = std::move(callsign);
    r.liveryTitle = "Airbus A320 Lufthansa";
    return r;
  }
  void queueRemoval(int32_t id) {
    std::lock_guard lock(simConnectMutex);
    gf_simWorkQueues().simRemovalQueue.push_back(id);
  }
  bool queuesEmpty() {
    std::lock_guard lock(simConnectMutex);
    auto& q = gf_simWorkQueues();
    return q.frontBuffer().empty() && q.clientEvents.empty() && q.simCreationQueue.empty() &&
           q.simRemovalQueue.empty();
  }
};

TEST_F(WorkQueueFlush, ABusyMutexSkipsTheFrameAndTheNextFrameSendsEverything) {
  queuePosition(150, 50.1);
  gf_queueEvent({150, SimClientEvent::NAV_LIGHTS_SET, 1});
  creation(0x3C6444, "DLH4AB").enqueue();
  queueRemoval(151);
  {
    // The flush runs on a second thread while this one holds the mutex, so it meets a lock held by
    // somebody else. The join stays inside the block, which keeps the mutex held for the whole
    // flush.
    std::unique_lock held(simConnectMutex);
    std::thread simClient([this] { flushSimConnectQueues(state); });
    simClient.join();
  }
  EXPECT_TRUE(calls.lines.empty());
  flushSimConnectQueues(state);
  // The expected lines also fix the order within one frame: positions, events, creations with
  // their send id, then removals.
  EXPECT_EQ(calls.lines, (std::vector<std::string>{"set 150 50.1", "event 150 208 1",
                                                   "create DLH4AB 'Airbus A320 Lufthansa'", "sendid 40",
                                                   "remove 151"}));
  EXPECT_TRUE(queuesEmpty());
  flushSimConnectQueues(state);
  EXPECT_EQ(calls.lines.size(), 5u) << "nothing is sent twice";
}

TEST_F(WorkQueueFlush, PositionsOfTheUserAircraftOrSmallerIdsAreNeverSent) {
  userObjectId = 1;
  queuePosition(0, 1);
  {
    // Pushed straight into the front buffer, beside the entry with id 0. Another queuePosition()
    // would exchange the buffers and take that first entry away from the flush.
    std::lock_guard lock(simConnectMutex);
    auto& front = gf_simWorkQueues().frontBuffer();
    front.push_back({2, 0, 0, 0, 0, 0, 0, 0, 1});
    front.push_back({3, 0, 0, 0, 0, 0, 0, 0, 2});
  }
  flushSimConnectQueues(state);
  // With the user at id 1, the ids 0 and 1 are dropped and 2 is the smallest that is sent.
  EXPECT_EQ(calls.lines, (std::vector<std::string>{"set 2 3"}));
}

// The release comes once before and once after FLAPS_SET; GEAR_SET is sent bare.
TEST_F(WorkQueueFlush, FlapsAreWrappedInTwoReleasesWhenTheEventSucceeds) {
  gf_queueEvent({150, SimClientEvent::FLAPS_SET, 3072});
  gf_queueEvent({150, SimClientEvent::GEAR_SET, 1});
  flushSimConnectQueues(state);
  EXPECT_EQ(calls.lines,
            (std::vector<std::string>{"release 150", "event 150 218 3072", "release 150", "event 150 220 1"}));
}

// The release before the flaps event has already gone out when the event fails, but the one after
// it is left out. The next event is still tried, and no stop is requested.
TEST_F(WorkQueueFlush, AFailedEventShowsAStatusAndTheRunGoesOn) {
  calls.failing = {"event"};
  gf_queueEvent({150, SimClientEvent::FLAPS_SET, 0});
  gf_queueEvent({151, SimClientEvent::TAXI_LIGHTS_SET, 1});
  flushSimConnectQueues(state);
  EXPECT_EQ(calls.lines, (std::vector<std::string>{"release 150", "event 150 218 0", "event 151 209 1"}));
  EXPECT_TRUE(logHas("SimConnect TransmitClientEvent: 218 fails\n"));
  EXPECT_TRUE(logHas("SimConnect TransmitClientEvent: 209 fails\n"));
  EXPECT_FALSE(stopRequested);
}

// The send ids follow each other, 40 and 41, and are stored with the hexid and callsign so that a
// later exception, which names only a send id, can be traced to its aircraft.
TEST_F(WorkQueueFlush, CreationsAreRememberedWithTheirSendIds) {
  creation(0x3C6444, "DLH4AB").enqueue();
  creation(12, "STAT12").enqueue();
  flushSimConnectQueues(state);
  ASSERT_EQ(state.pendingCreations.size(), 2u);
  EXPECT_EQ(state.pendingCreations[0].sendId, 40u);
  EXPECT_EQ(state.pendingCreations[0].hexid, 0x3C6444u);
  EXPECT_EQ(state.pendingCreations[0].callsign, "DLH4AB");
  EXPECT_EQ(state.pendingCreations[1].sendId, 41u);
  EXPECT_EQ(state.pendingCreations[1].hexid, 12u);
}

TEST_F(WorkQueueFlush, WithoutASendIdTheCreationCarriesZeroAndARefusalOfZeroFindsIt) {
  calls.failing = {"sendid"};
  creation(0x3C6444, "DLH4AB").enqueue();
  flushSimConnectQueues(state);
  ASSERT_EQ(state.pendingCreations.size(), 1u);
  EXPECT_EQ(state.pendingCreations[0].sendId, 0u);
  EXPECT_TRUE(logHas("==> GetLastSentPacketID\n"));
  // The exception carries send id 0, which matches the creation stored with 0, so the failure is
  // still reported for the right hexid.
  exception(SIMCONNECT_EXCEPTION_CREATE_OBJECT_FAILED, 0);
  EXPECT_EQ(events(), (std::vector<SimEvent>{{0, 0x3C6444, 0, SimEventKind::creation_failed, 0, 0}}));
}

// The first failure stops the rest of the same frame: neither the second creation nor the removal
// is sent. The log prints the hexid in decimal, 0x3C6444 being 3957828.
TEST_F(WorkQueueFlush, AFailedCreationEndsTheRunAndEverythingLaterIsDiscarded) {
  calls.failing = {"create"};
  creation(0x3C6444, "DLH4AB").enqueue();
  creation(0x3C6445, "DLH4AC").enqueue();
  queueRemoval(160);
  flushSimConnectQueues(state);
  EXPECT_EQ(calls.lines, (std::vector<std::string>{"create DLH4AB 'Airbus A320 Lufthansa'"}));
  EXPECT_TRUE(logHas(
      "==> ! Simcon call to create ac in sim failed, hexid:3957828, liv: 'Airbus A320 Lufthansa', callsign: DLH4AB)\n"
      "SimConnect request error\n"));
  EXPECT_TRUE(gf_run().simConnectError);
  EXPECT_EQ(exitReason, ExitReason::simConnectError);
  EXPECT_EQ(restartDelay, 9);
  EXPECT_TRUE(state.pendingCreations.empty());

  // After the error a flush still empties all the queues but makes no calls, so they cannot grow
  // while the run is ending. The one recorded line is the failed creation from before.
  queuePosition(170, 1);
  gf_queueEvent({170, SimClientEvent::NAV_LIGHTS_SET, 1});
  creation(0x3C6446, "DLH4AD").enqueue();
  queueRemoval(170);
  flushSimConnectQueues(state);
  EXPECT_EQ(calls.lines.size(), 1u);
  EXPECT_TRUE(queuesEmpty());
}

// Id 2 is refused before a call is made and leaves only a log line. Id 180 is sent, fails and ends
// the run with a SimConnect error.
TEST_F(WorkQueueFlush, RemovalsOfTheUserAircraftAreRefusedAndAFailedRemovalEndsTheRun) {
  queueRemoval(2);
  queueRemoval(180);
  calls.failing = {"remove"};
  flushSimConnectQueues(state);
  EXPECT_EQ(calls.lines, (std::vector<std::string>{"remove 180"}));
  const std::string log = logText();
  EXPECT_NE(log.find("==> SimConnect call to remove ac with objectid 2\n"), std::string::npos);
  EXPECT_NE(log.find(" !SimConnect call to remove AI ac from sim failed, id 180?\n"), std::string::npos);
  EXPECT_EQ(exitReason, ExitReason::simConnectError);
}

TEST_F(WorkQueueFlush, InitClearsTheErrorAndStoresTheVersion) {
  gf_run().simConnectError = true;
  gf_initSimConnectQueues(6);
  EXPECT_FALSE(gf_run().simConnectError);
  EXPECT_EQ(simConnectMajorVersion, 6);
  std::lock_guard lock(simConnectMutex);
  // Compared with "at least", because a vector may reserve more room than was asked for.
  EXPECT_GE(gf_simWorkQueues().simCreationQueue.capacity(), 256u);
  EXPECT_GE(gf_simWorkQueues().backBuffer().capacity(), 256u);
}

}  // namespace
}  // namespace qhv
