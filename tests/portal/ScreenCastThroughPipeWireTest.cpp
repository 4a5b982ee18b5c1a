#include <gtest/gtest.h>

#include "pipewire/PipeWireStack.h"
#include "platform/portal/ScreenCastPortal.h"
#include "support/PortalStack.h"

namespace ostrel::test {
namespace {

using platform::PipeWireScreenSource;
using platform::PipeWireStreamPlacement;
using platform::portal::openScreenCast;
using platform::portal::PortalStream;
using platform::portal::ScreenCastError;
using platform::portal::ScreenCastOptions;

// The whole way a Wayland recording takes: the portal hands out a producer's
// node and a PipeWire connection, and the screen source shows its pictures.
TEST(ScreenCastThroughPipeWireTest, TheSourceShowsWhatTheSharedNodeShows) {
  PortalStack stack;
  ASSERT_TRUE(stack.running()) << stack.error();
  auto producer = startProducer(stack.pipeWire(), {.width = 64, .height = 48});
  // Shown before anyone watches: the producer sends it when a consumer starts.
  const std::vector<uint32_t> picture = pattern(64, 48, 5);
  producer->show(picture);
  ASSERT_TRUE(stack.setStreams({{producer->nodeId(), std::array{0, 0}, std::array{64, 48}}}));

  ScreenCastOptions options;
  options.busAddress = stack.busAddress();
  options.restoreTokenFile = stack.restoreTokenFile();
  ScreenCastError error;
  auto session = openScreenCast(options, error);
  ASSERT_TRUE(session) << error.message;

  std::vector<PipeWireStreamPlacement> placements;
  for (const PortalStream& stream : session->streams())
    placements.push_back({stream.nodeId, stream.x, stream.y, stream.width, stream.height});
  std::string why;
  auto source = PipeWireScreenSource::open({.remoteFd = session->takePipeWireFd().release(),
                                            .streams = placements,
                                            .cursorAsMetadata = session->cursorAsMetadata()},
                                           &why);
  ASSERT_TRUE(source) << why;

  EXPECT_TRUE(waitFor(*source, [&] { return grabAll(*source) == picture; }))
      << "source: " << source->failure() << "; buffers sent " << producer->buffersSent() << ", pictures "
      << producer->picturesSent() << "; screen " << source->virtualScreenSize().width << "x"
      << source->virtualScreenSize().height;
}

}  // namespace
}  // namespace ostrel::test
