/*
 * Checks the global block calls through raw handles and through the owning and locking wrappers:
 * size and zero fill, counted locks, refusal of null or foreign pointers, and blocks of no bytes.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "acquisition/GlobalMemory.h"

namespace {

TEST(GlobalMemory, NewBlockIsZeroFilledWithItsSize) {
  const TGlobalBlock block(GlobalBlockAlloc(6));
  ASSERT_NE(block.get(), nullptr);
  EXPECT_EQ(GlobalBlockSize(block.get()), 6u);
  const TGlobalBlockLock lock(block.get());
  ASSERT_NE(lock.Data(), nullptr);
  EXPECT_EQ(lock.Size(), 6u);
  const unsigned char zeros[6] = {};
  EXPECT_EQ(std::memcmp(lock.Data(), zeros, sizeof zeros), 0);
}

TEST(GlobalMemory, LocksAreCountedAndKeepTheBytes) {
  const TGlobalBlock block(GlobalBlockAlloc(4));
  void* first = GlobalBlockLock(block.get());
  void* second = GlobalBlockLock(block.get());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  // Three letters and the terminator fill the block exactly, so the string comparison below ends
  // inside it.
  std::memcpy(first, "abc", 4);
  EXPECT_TRUE(GlobalBlockUnlock(block.get()));
  EXPECT_TRUE(GlobalBlockUnlock(block.get()));
  EXPECT_FALSE(GlobalBlockUnlock(block.get()));
  const TGlobalBlockLock again(block.get());
  EXPECT_STREQ(static_cast<const char*>(again.Data()), "abc");
}

TEST(GlobalMemory, NullAndForeignHandlesAreRefused) {
  EXPECT_EQ(GlobalBlockLock(nullptr), nullptr);
  EXPECT_FALSE(GlobalBlockUnlock(nullptr));
  EXPECT_EQ(GlobalBlockSize(nullptr), 0u);
  GlobalBlockFree(nullptr);
  // Memory that no block call handed out: refused, and not freed.
  const std::unique_ptr<void, decltype(&std::free)> foreign(std::calloc(8, 8), &std::free);
  EXPECT_EQ(GlobalBlockLock(foreign.get()), nullptr);
  EXPECT_EQ(GlobalBlockSize(foreign.get()), 0u);
  // The memory still belongs to the unique_ptr. If this call released it, the pointer's own free
  // would release it a second time.
  GlobalBlockFree(foreign.get());
}

TEST(GlobalMemory, EmptyBlockIsStillABlock) {
  const TGlobalBlock block(GlobalBlockAlloc(0));
  ASSERT_NE(block.get(), nullptr);
  EXPECT_EQ(GlobalBlockSize(block.get()), 0u);
  // A lock on an empty block is not null, so null from a lock means refusal, not size zero.
  EXPECT_NE(GlobalBlockLock(block.get()), nullptr);
  EXPECT_TRUE(GlobalBlockUnlock(block.get()));
}

}  // namespace
