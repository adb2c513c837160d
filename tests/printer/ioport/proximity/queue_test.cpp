// The bounded queue that holds the proximity manager's signal windows.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "printer/ioport/proximity/queue.h"

namespace {

using printer::Queue;

// Fills a small string queue past its limit to pin down eviction, order and the empty answers,
// then tries capacity zero and reading while another thread writes. Reads past the contents give
// nullopt.
TEST(Queue, EachOperationOnABoundedQueue) {
  auto q = Queue<std::string>::queueWithSize(3);
  ASSERT_TRUE(q);
  EXPECT_EQ(q->maxCount(), 3U);
  EXPECT_EQ(q->dequeue(), std::nullopt);
  EXPECT_EQ(q->lastObject(), std::nullopt);
  EXPECT_EQ(q->description(), "()");
  // Four go into room for three: the fourth pushes out the oldest, leaving b, c, d.
  for (const char* s : {"a", "b", "c", "d"}) q->enqueue(s);
  EXPECT_EQ(q->queue(), (std::vector<std::string>{"b", "c", "d"}));
  EXPECT_EQ(q->count(), 3U);
  EXPECT_EQ((*q)[0], "b");
  EXPECT_EQ(q->objectAtIndexedSubscript(2), "d");
  EXPECT_EQ(q->objectAtIndexedSubscript(3), std::nullopt);
  EXPECT_EQ(q->lastObject(), "d");
  EXPECT_EQ(q->description(), "(\n    b,\n    c,\n    d\n)");
  std::vector<std::string> seen;
  for (const auto& s : *q) seen.push_back(s);
  EXPECT_EQ(seen, (std::vector<std::string>{"b", "c", "d"})) << "oldest first";
  EXPECT_EQ(q->dequeue(), "b");
  EXPECT_EQ(q->count(), 2U);
  // The dequeue left c and d, so e fits without pushing anything out.
  q->enqueue("e");
  EXPECT_EQ(q->queue(), (std::vector<std::string>{"c", "d", "e"}));
}

TEST(Queue, CapacityZeroAcceptsNothingAndQueueWithSizeZeroGivesNone) {
  EXPECT_EQ(Queue<int>::queueWithSize(0), nullptr);
  auto q = Queue<int>::newQueue();
  ASSERT_TRUE(q);
  q->enqueue(1);
  EXPECT_EQ(q->count(), 0U);
  EXPECT_EQ(q->maxCount(), 0U);
  // A default-constructed queue also has no room, so the enqueue is dropped.
  Queue<int> plain;
  plain.enqueue(2);
  EXPECT_EQ(plain.count(), 0U);
  EXPECT_EQ(plain.begin(), plain.end());
}

TEST(Queue, IterationRunsOnASnapshotWhileOthersEnqueue) {
  Queue<int> q(64);
  std::thread writer([&] {
    for (int i = 0; i < 5000; ++i) q.enqueue(i);
  });
  int rounds = 0;
  while (rounds < 200) {
    // Below the first value written, 0; an empty snapshot passes too.
    int previous = -1;
    for (int v : q) {
      EXPECT_GT(v, previous) << "a snapshot is in order";
      previous = v;
    }
    ++rounds;
  }
  writer.join();
  // Only the last 64 of the 5000 values remain, 4936 to 4999. The join comes first, so the count
  // is final.
  EXPECT_EQ(q.count(), 64U);
  EXPECT_EQ(q.lastObject(), 4999);
}

}  // namespace
