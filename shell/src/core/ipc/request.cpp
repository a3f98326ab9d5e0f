/*
 * Holds a request body either as a JSON value on the heap or as raw bytes, and turns a responder's
 * rejection into a failed answer.
 */
#include <nlohmann/json.hpp>

#include "trellis/ipc.hpp"

namespace trellis {

// A default body is a JSON null, not bytes.
RequestBody::RequestBody() : json_(std::make_unique<nlohmann::json>()) {}
RequestBody::RequestBody(nlohmann::json value) : json_(std::make_unique<nlohmann::json>(std::move(value))) {}
RequestBody::RequestBody(Binary bytes) : bytes_(std::move(bytes)) {}
RequestBody::RequestBody(RequestBody&&) noexcept = default;
RequestBody& RequestBody::operator=(RequestBody&&) noexcept = default;
RequestBody::~RequestBody() = default;

// The message travels as a JSON string in a failed answer.
void Responder::reject(const std::string& message) { answer(false, nlohmann::json(message)); }

}  // namespace trellis
