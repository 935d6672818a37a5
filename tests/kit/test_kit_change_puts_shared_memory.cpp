// On a bus that passes descriptors a put sends the grid in sealed memory as before and no
// change-put; PutIfUnchanged sends its changes all the same, against the test's own host.
#include "change_host.h"
#include "error_kind.h"

#include <varnel/picture.h>

#include <gtest/gtest.h>

namespace varnel::test {
namespace {

using KitChangePutSharedMemory = WithChangeHost;

TEST_F(KitChangePutSharedMemory, PutSendsTheWholeGridAndPutIfUnchangedItsChanges)
{
    Picture picture = Picture::Find();
    Grid grid = picture.Get();
    grid.At(1, 1) = 0x111111;
    picture.Put(grid);
    EXPECT_EQ(host_.NextPut(), "whole put");
    grid.At(2, 2) = 0x222222;
    picture.PutIfUnchanged(grid);
    EXPECT_EQ(host_.NextPut(), "changes stored");
    EXPECT_TRUE(SameCells(Picture::Find().Get(), grid));
}

TEST_F(KitChangePutSharedMemory, PutIfUnchangedAfterAnotherPutThrowsChanged)
{
    Picture mine = Picture::Find();
    Grid grid = mine.Get();
    Picture other = Picture::Find();
    const Grid theirs(kWidth, kHeight, 0x333333);
    other.Put(theirs);
    ASSERT_EQ(host_.NextPut(), "whole put");
    EXPECT_EQ(ErrorKindOf([&] { mine.PutIfUnchanged(grid); }), ErrorKind::Changed);
    EXPECT_EQ(host_.NextPut(), "changes refused");
    EXPECT_TRUE(SameCells(Picture::Find().Get(), theirs));
}

} // namespace
} // namespace varnel::test
