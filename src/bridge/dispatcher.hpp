#pragma once

#include "bridge/bridge_host.hpp"
#include "bridge/command_table.hpp"
#include "bridge/operations.hpp"
#include "bridge/reply.hpp"
#include "bridge/worker_pool.hpp"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string_view>

// How the dispatcher shares its worker threads out, and how often it tells the page of a file
// operation's progress.
struct DispatchLimits {
  // Decodes run on this many threads; file operations have threads of their own, so a trash or
  // an export never waits behind a decode.
  std::size_t decode_threads = WorkerPool::cores();
  // The base64 text held by decodes that were accepted and have not finished. A decode whose
  // text would pass this is refused at once, unless no other is held.
  std::size_t decode_bytes = std::size_t{256} << 20U;
  // Between two progress events of one operation (its first and last event always go).
  std::chrono::steady_clock::duration progress_interval = std::chrono::milliseconds(100);
};

// Where a decode waits, from the call's optional `priority` count: the current photo (0) before
// the next one (1) before the rest (2 and above, or no priority); among equals the newest first.
inline constexpr std::uint64_t kRestPriority = 2;

// The error of a decode refused because DispatchLimits::decode_bytes are already held.
inline constexpr std::string_view kDecodeQueueFull =
    "Not decoded: too many photos are already waiting to be decoded";

// Matches a call against the command table, reads its arguments and runs it: sync commands at
// once, async ones and decodes on worker threads with the reply posted back to the main loop.
// Must be called on the main thread.
//
// A file operation (an async command) called with the optional text argument `operation`
// names itself: while it runs, its progress goes to the page as kProgressEvent events
// (progress_event_json) and cancel_operation with that name asks it to stop. A second call
// with the name of one still under way is refused.
class Dispatcher {
public:
  Dispatcher(BridgeHost &host, CommandContext context, DispatchLimits limits = {});

  void dispatch(std::string_view name, nlohmann::json args, ReplyFn reply);

  // The decode threads, so that a test can hold all of them busy.
  WorkerPool &decode_workers() { return decodes_; }

private:
  struct NamedOperation;

  void run_on(WorkerPool &workers, int rank, const CommandEntry &command, nlohmann::json args,
              ReplyFn reply, std::size_t held_bytes,
              std::shared_ptr<NamedOperation> named = nullptr);
  void dispatch_decode(const CommandEntry &command, nlohmann::json args, ReplyFn reply);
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
  // Last, so that they go first: running tasks finish while the rest still exists.
  WorkerPool file_operations_;
  WorkerPool decodes_;
  // Exiv2's XMP parsing is not safe on several threads: all metadata work runs on this one.
  WorkerPool metadata_{WorkerPool::Order::arrival, 1};
  // One thread owns the session database: every write in the order it came, never on the
  // window's thread.
  WorkerPool session_writer_{WorkerPool::Order::arrival, 1};
};

// Runs one command on the calling thread: argument reading, the command itself and the
// serialisation of its answer. Never throws.
Reply run_command(std::string_view name, const nlohmann::json &args, const CommandContext &context);
