#pragma once

#include "bridge/bridge_host.hpp"
#include "bridge/command_table.hpp"
#include "bridge/operations.hpp"
#include "bridge/reply.hpp"
#include "bridge/worker_pool.hpp"
#include "previews/scheduler.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string_view>

// How much decode text the dispatcher holds, and how often it tells the page of a file
// operation's progress.
struct DispatchLimits {
  // The base64 text held by decodes that were accepted and have not finished. A decode whose
  // text would pass this is refused at once, unless no other is held.
  std::size_t decode_bytes = std::size_t{256} << 20U;
  // Between two progress events of one operation (its first and last event always go).
  std::chrono::steady_clock::duration progress_interval = std::chrono::milliseconds(100);
};

// The error of a decode refused because DispatchLimits::decode_bytes are already held.
inline constexpr std::string_view kDecodeQueueFull =
    "Not decoded: too many photos are already waiting to be decoded";

// Matches a call against the command table, reads its arguments and runs it: sync commands at
// once, async ones on worker threads with the reply posted back to the main loop, decodes on the
// preview queue beside the preview:// requests. Must be called on the main thread.
//
// A decode waits in the preview queue by its optional text argument `priority`: one of the
// names of kPreviewPriorityNames ("current", "next", "rest"); any other text, or none, is the
// rest.
//
// A file operation (an async command) called with the optional text argument `operation`
// names itself: while it runs, its progress goes to the page as kProgressEvent events
// (progress_event_json) and cancel_operation with that name asks it to stop. A second call
// with the name of one still under way is refused.
class Dispatcher {
public:
  // `previews` (the application's one preview queue) must outlive the dispatcher.
  Dispatcher(BridgeHost &host, CommandContext context, PreviewScheduler &previews,
             DispatchLimits limits = {});
  Dispatcher(const Dispatcher &) = delete;
  Dispatcher &operator=(const Dispatcher &) = delete;
  // Waits for this dispatcher's decodes still on the preview queue: each answers through it.
  ~Dispatcher();

  void dispatch(std::string_view name, nlohmann::json args, ReplyFn reply);

private:
  struct NamedOperation;

  void run_on(WorkerPool &workers, int rank, const CommandEntry &command, nlohmann::json args,
              ReplyFn reply, std::shared_ptr<NamedOperation> named = nullptr);
  void dispatch_decode(const CommandEntry &command, nlohmann::json args, ReplyFn reply);
  Reply run_decode(const CommandEntry &command, nlohmann::json &args, unsigned threads);
  void take_open_request(ReplyFn reply);
  void dispatch_file_operation(const CommandEntry &command, nlohmann::json args, ReplyFn reply);

  BridgeHost &host_;
  // Made before the context that points at it, and gone after the writer thread that uses it.
  std::unique_ptr<SessionBook> sessions_;
  RunningOperations operations_;
  const CommandContext context_;
  const std::chrono::steady_clock::duration progress_interval_;
  const std::size_t decode_bytes_limit_;
  std::atomic<std::size_t> decode_bytes_held_{0};
  PreviewScheduler &previews_;
  // This dispatcher's decodes on the preview queue, waiting or running.
  std::mutex decodes_mutex_;
  std::condition_variable decodes_done_;
  std::size_t decodes_under_way_ = 0;
  // Last, so that they go first: running tasks finish while the rest still exists.
  WorkerPool file_operations_;
  // Exiv2's XMP parsing is not safe on several threads: all metadata work runs on this one.
  WorkerPool metadata_{WorkerPool::Order::arrival, 1};
  // One thread owns the session database: every write in the order it came, never on the
  // window's thread.
  WorkerPool session_writer_{WorkerPool::Order::arrival, 1};
};

// Runs one command on the calling thread: argument reading, the command itself and the
// serialisation of its answer. Never throws.
Reply run_command(std::string_view name, const nlohmann::json &args, const CommandContext &context);
