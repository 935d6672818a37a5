/*
 * Publishes one object on a started server and has it store the grid, stopping at the first
 * failure.
 */
#include "published_grid.h"

#include "broker/peer_process.h"

namespace varnel::test {

bool PublishGrid(ImageServer& server, uint width, uint height)
{
    return server.started() && server.Publish(9) == 1u &&
           server.Control(QStringLiteral("StoreGrid"), {1u, width, height}).type() == QDBusMessage::ReplyMessage;
}

} // namespace varnel::test
