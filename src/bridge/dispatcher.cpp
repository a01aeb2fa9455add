#include "bridge/dispatcher.hpp"

#include "bridge/command_table.hpp"
#include "commands/opener/open_request.hpp"
#include "commands/previews/decode.hpp"

#include <algorithm>
#include <exception>
#include <optional>
#include <string>

namespace {

Reply not_found(std::string_view name) {
  return {false, "Command " + std::string(name) + " not found"};
}

std::string serialise(const nlohmann::ordered_json &result) {
  return result.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

Reply run_command_entry(const CommandEntry &command, const nlohmann::json &args,
                        const CommandContext &context) {
  try {
    CommandOutcome outcome = command.run(ArgReader(command.name, args), context);
    if (auto *rejection = std::get_if<CommandRejection>(&outcome)) {
      return {false, rejection->message};
    }
    if (auto *text = std::get_if<JsonText>(&outcome)) {
      return {true, std::move(text->text)};
    }
    return {true, serialise(std::get<nlohmann::ordered_json>(outcome))};
  } catch (const ArgumentError &error) {
    return {false, error.what()};
  } catch (const std::exception &error) {
    // A command is not meant to throw; if a library does, the call still gets an answer.
    return {false, std::string(command.name) + " failed: " + error.what()};
  }
}

std::string folder_reply_json(const std::optional<std::string> &folder) {
  return serialise(folder ? nlohmann::ordered_json(*folder) : nlohmann::ordered_json(nullptr));
}

// The base64 text a decode call carries (its `data`), which stays held until the decode ends.
std::size_t payload_bytes(const nlohmann::json &args) {
  if (!args.is_object()) {
    return 0;
  }
  auto data = args.find("data");
  return data != args.end() && data->is_string() ? data->get_ref<const std::string &>().size() : 0;
}

// The answer to a decode refused because too much text is already waiting: a DecodeResult with
// its error, as for any other decode that did not succeed.
Reply queue_full(const CommandEntry &command, const nlohmann::json &args) {
  try {
    const std::string filename = ArgReader(command.name, args).text("filename");
    return {true, to_json_text(DecodeResult{std::nullopt, filename, "error",
                                            std::string(kDecodeQueueFull), std::nullopt})};
  } catch (const ArgumentError &rejection) {
    return {false, rejection.what()};
  }
}

// The context with the session book made from its path (none without a path).
CommandContext with_book(CommandContext context, std::unique_ptr<SessionBook> &book) {
  if (!context.sessions_path.empty()) {
    book = std::make_unique<SessionBook>(context.sessions_path);
    context.sessions = book.get();
  }
  return context;
}

// A decode's place in the preview queue: any text but a priority's name, or none, is the rest.
PreviewPriority decode_priority_named(const std::optional<std::string> &name) {
  return name ? preview_priority_named(*name).value_or(PreviewPriority::rest)
              : PreviewPriority::rest;
}

CommandContext with_operations(CommandContext context, RunningOperations &operations) {
  context.operations = &operations;
  return context;
}

} // namespace

// A file operation the page named: its registration, its stop request and the throttle of its
// progress events.
struct Dispatcher::NamedOperation {
  std::string name;
  OperationControl control;
  ProgressThrottle throttle;
};

Dispatcher::Dispatcher(BridgeHost &host, CommandContext context, PreviewScheduler &previews,
                       DispatchLimits limits)
    : host_(host), context_(with_operations(with_book(std::move(context), sessions_), operations_)),
      progress_interval_(limits.progress_interval), decode_bytes_limit_(limits.decode_bytes),
      previews_(previews) {}

Dispatcher::~Dispatcher() {
  std::unique_lock lock(decodes_mutex_);
  decodes_done_.wait(lock, [this] { return decodes_under_way_ == 0; });
}

void Dispatcher::dispatch(std::string_view name, nlohmann::json args, ReplyFn reply) {
  const CommandEntry *command = find_command(name);
  if (command == nullptr) {
    reply(not_found(name));
    return;
  }
  switch (command->runs) {
  case Runs::sync:
    reply(run_command_entry(*command, args, context_));
    return;
  case Runs::folder_dialog:
    host_.choose_folder([reply = std::move(reply)](const std::optional<std::string> &folder) {
      reply({true, folder_reply_json(folder)});
    });
    return;
  case Runs::open_request:
    take_open_request(std::move(reply));
    return;
  case Runs::async:
    dispatch_file_operation(*command, std::move(args), std::move(reply));
    return;
  case Runs::decode:
    dispatch_decode(*command, std::move(args), std::move(reply));
    return;
  case Runs::metadata:
    run_on(metadata_, 0, *command, std::move(args), std::move(reply));
    return;
  case Runs::session:
    run_on(session_writer_, 0, *command, std::move(args), std::move(reply));
    return;
  }
}

void Dispatcher::take_open_request(ReplyFn reply) {
  auto paths = host_.take_open_request();
  if (!paths) {
    reply({true, "null"});
    return;
  }
  file_operations_.run(
      [this, paths = std::move(*paths), reply = std::move(reply)]() mutable {
        Reply answer{true, serialise(to_json(inspect_open_paths(paths)))};
        host_.post_to_main([reply = std::move(reply), answer = std::move(answer)]() mutable {
          reply(std::move(answer));
        });
      },
      0);
}

void Dispatcher::dispatch_decode(const CommandEntry &command, nlohmann::json args, ReplyFn reply) {
  PreviewPriority priority = PreviewPriority::rest;
  try {
    priority = decode_priority_named(ArgReader(command.name, args).optional_text("priority"));
  } catch (const ArgumentError &rejection) {
    reply({false, rejection.what()});
    return;
  }
  // Only this (main) thread adds to the held bytes, so the check and the addition cannot race.
  const std::size_t bytes = payload_bytes(args);
  const std::size_t held = decode_bytes_held_.load();
  if (held > 0 && bytes > decode_bytes_limit_ - std::min(held, decode_bytes_limit_)) {
    reply(queue_full(command, args));
    return;
  }
  decode_bytes_held_ += bytes;
  {
    const std::lock_guard lock(decodes_mutex_);
    ++decodes_under_way_;
  }
  previews_.schedule(priority, [this, &command, args = std::move(args), reply = std::move(reply),
                                bytes](unsigned threads) mutable {
    Reply answer = run_decode(command, args, threads);
    decode_bytes_held_ -= bytes;
    host_.post_to_main([reply = std::move(reply), answer = std::move(answer)]() mutable {
      reply(std::move(answer));
    });
    // Last: once the count is down, the dispatcher may be gone.
    const std::lock_guard lock(decodes_mutex_);
    if (--decodes_under_way_ == 0) {
      decodes_done_.notify_all();
    }
  });
}

// Runs a decode command on up to `threads` cores; its text goes before the held bytes are
// given back.
Reply Dispatcher::run_decode(const CommandEntry &command, nlohmann::json &args, unsigned threads) {
  CommandContext context = context_;
  context.threads = threads;
  Reply answer = run_command_entry(command, args, context);
  args = nullptr;
  return answer;
}

void Dispatcher::dispatch_file_operation(const CommandEntry &command, nlohmann::json args,
                                         ReplyFn reply) {
  std::optional<std::string> name;
  try {
    name = ArgReader(command.name, args).optional_text("operation");
  } catch (const ArgumentError &rejection) {
    reply({false, rejection.what()});
    return;
  }
  if (!name) {
    run_on(file_operations_, 0, command, std::move(args), std::move(reply));
    return;
  }
  // Registered before it is queued, so that it can be cancelled while it waits.
  std::optional<std::stop_token> stop = operations_.begin(*name);
  if (!stop) {
    reply({false, "Operation " + *name + " is already under way"});
    return;
  }
  auto named = std::make_shared<NamedOperation>(
      NamedOperation{*name, OperationControl{{}, *stop}, ProgressThrottle(progress_interval_)});
  // Reports come from the worker that runs the operation, one at a time.
  named->control.report = [this, raw = named.get()](const OperationProgress &progress) {
    if (raw->throttle.admit(progress)) {
      host_.send_event(kProgressEvent, progress_event_json(raw->name, progress));
    }
  };
  run_on(file_operations_, 0, command, std::move(args), std::move(reply), std::move(named));
}

void Dispatcher::run_on(WorkerPool &workers, int rank, const CommandEntry &command,
                        nlohmann::json args, ReplyFn reply, std::shared_ptr<NamedOperation> named) {
  workers.run(
      [this, &command, args = std::move(args), reply = std::move(reply),
       named = std::move(named)]() mutable {
        CommandContext context = context_;
        context.operation = named ? &named->control : nullptr;
        Reply answer = run_command_entry(command, args, context);
        if (named) {
          // The name is free again by the time the page hears the answer.
          operations_.end(named->name);
        }
        args = nullptr;
        host_.post_to_main([reply = std::move(reply), answer = std::move(answer)]() mutable {
          reply(std::move(answer));
        });
      },
      rank);
}

Reply run_command(std::string_view name, const nlohmann::json &args,
                  const CommandContext &context) {
  const CommandEntry *command = find_command(name);
  if (command == nullptr) {
    return not_found(name);
  }
  if (command->runs == Runs::folder_dialog || command->runs == Runs::open_request) {
    return {true, "null"};
  }
  return run_command_entry(*command, args, context);
}
