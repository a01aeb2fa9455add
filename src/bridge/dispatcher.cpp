#include "bridge/dispatcher.hpp"

#include "bridge/command_table.hpp"

#include <exception>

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

} // namespace

Dispatcher::Dispatcher(BridgeHost &host, CommandContext context)
    : host_(host), context_(std::move(context)) {}

WorkerPool &Dispatcher::workers() {
  if (!workers_) {
    workers_ = std::make_unique<WorkerPool>();
  }
  return *workers_;
}

void Dispatcher::dispatch(std::string_view name, const nlohmann::json &args, ReplyFn reply) {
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
  case Runs::async:
    workers().run([this, command, args, reply = std::move(reply)]() mutable {
      Reply answer = run_command_entry(*command, args, context_);
      host_.post_to_main([reply = std::move(reply), answer = std::move(answer)]() mutable {
        reply(std::move(answer));
      });
    });
    return;
  }
}

Reply run_command(std::string_view name, const nlohmann::json &args,
                  const CommandContext &context) {
  const CommandEntry *command = find_command(name);
  if (command == nullptr) {
    return not_found(name);
  }
  if (command->runs == Runs::folder_dialog) {
    return {true, folder_reply_json(std::nullopt)};
  }
  return run_command_entry(*command, args, context);
}
