/*
 * Converts an agent instance to and from its two written forms, a short text and a JSON object,
 * and hashes it. In both forms an absent machine stands for this computer and is left out when
 * writing.
 */
#include "model/ProviderInstance.h"

#include "model/Hashing.h"
#include "model/Json.h"
#include "model/RawValueJson.h"

namespace corvane {

std::array<ProviderInstance, 2> ProviderInstance::allLocal() {
    return {local(ProviderID::claudeCode), local(ProviderID::codex)};
}

std::optional<ProviderInstance> ProviderInstance::fromText(std::string_view text) {
    // The last "@" separates the parts: "codex@ab" gives the provider text "codex" and the machine
    // text "ab". Any earlier "@" stays in the provider part.
    std::size_t at = text.rfind('@');
    if (at == std::string_view::npos) {
        if (auto provider = fromRawValue<ProviderID>(text))
            return local(*provider);
        return std::nullopt;
    }
    auto provider = fromRawValue<ProviderID>(text.substr(0, at));
    auto machine = MachineID::fromRawValue(text.substr(at + 1));
    // Both halves have to parse; a good provider with a bad machine must not fall back to the
    // local instance.
    if (!provider || !machine)
        return std::nullopt;
    return ProviderInstance{machine, *provider};
}

std::string ProviderInstance::description() const {
    std::string text(rawValue(provider));
    if (machine)
        text += "@" + machine->rawValue();
    return text;
}

Json ProviderInstance::toJson() const {
    Json object = Json::object();
    if (machine)
        object["machine"] = machine->toJson();
    object["provider"] = rawValueToJson(provider);
    return object;
}

ProviderInstance ProviderInstance::fromJson(const Json &value) {
    ProviderInstance instance;
    if (const Json *machine = json::optional(value, "machine")) {
        instance.machine = MachineID::fromJson(*machine);
    }
    instance.provider = rawValueFromJson<ProviderID>(json::require(value, "provider"));
    return instance;
}

} // namespace corvane

std::size_t std::hash<corvane::ProviderInstance>::operator()(
    const corvane::ProviderInstance &instance) const noexcept {
    // Covers both fields that equality compares.
    return corvane::hashValues(instance.machine, instance.provider);
}
