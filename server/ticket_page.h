#pragma once
// The ticket application web page, opened in the system browser. Every text
// from the content or the visitor is HTML-escaped.

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace Tessera::Server {

struct Application;

std::string EscapeHtml(std::string_view text);

// The ticket's title, description and period and the form to apply. `values`
// refills the form after a refused submission, with `problem` saying why.
std::string ApplicationFormPage(const nlohmann::ordered_json& ticket, std::string_view formToken,
                                const Application& values, std::string_view problem);
std::string AppliedPage(const nlohmann::ordered_json& ticket, const Application& application);
// A page that only says what went wrong (a used, expired or unknown key ...).
std::string NoticePage(std::string_view heading, std::string_view message);

}  // namespace Tessera::Server
