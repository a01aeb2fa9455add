#pragma once

#include "bridge/bridge_host.hpp"
#include "bridge/command_table.hpp"
#include "bridge/reply.hpp"
#include "bridge/worker_pool.hpp"

#include <memory>
#include <nlohmann/json.hpp>
#include <string_view>

// Matches a call against the command table, reads its arguments and runs it: sync
// commands at once, async ones on the worker pool with the reply posted back to the
// main loop. Must be called on the main thread.
class Dispatcher {
public:
  Dispatcher(BridgeHost &host, CommandContext context);

  void dispatch(std::string_view name, const nlohmann::json &args, ReplyFn reply);

private:
  WorkerPool &workers();

  BridgeHost &host_;
  const CommandContext context_;
  std::unique_ptr<WorkerPool> workers_;
};

// Runs one command on the calling thread: argument reading, the command itself and the
// serialisation of its answer. Never throws.
Reply run_command(std::string_view name, const nlohmann::json &args, const CommandContext &context);
