/*
 * Builds the complete HTML pages of the ticket application as strings, with no state and no I/O.
 * ApplicationFormPage, AppliedPage and NoticePage each put together a body and hand it to Page,
 * which adds the document frame and the style sheet. Bodies go into the frame as they are, so
 * every text must pass through EscapeHtml while the body is built; titles are the exception,
 * because Page escapes them itself.
 */
#include "server/ticket_page.h"

#include "server/tickets.h"

#include <fmt/format.h>

namespace Tessera::Server {
namespace {

// Page passes this to fmt as an argument, not as part of the format string, so the CSS braces need
// no doubling.
constexpr std::string_view kStyle = R"css(
body { font-family: "IPAGothic", "Noto Sans CJK JP", sans-serif; margin: 0; background: #f6f4f8; color: #222; }
main { max-width: 36rem; margin: 0 auto; padding: 1.5rem; }
h1 { font-size: 1.4rem; margin: 0 0 .5rem; }
.period { color: #6b4c9a; font-weight: bold; }
.card { background: #fff; border-radius: .75rem; padding: 1.25rem; box-shadow: 0 1px 4px rgba(0,0,0,.08); margin-bottom: 1rem; }
label { display: block; margin: .75rem 0 .25rem; font-weight: bold; }
input { width: 100%; box-sizing: border-box; padding: .6rem; font-size: 1rem; border: 1px solid #bbb; border-radius: .4rem; }
button { margin-top: 1.25rem; width: 100%; padding: .8rem; font-size: 1.05rem; border: 0; border-radius: .4rem; background: #6b4c9a; color: #fff; }
.problem { color: #b00020; font-weight: bold; }
)css";

// Takes a raw title and finished markup. Escaping the title before the call would escape it twice
// and show "&amp;" to the reader, while an unescaped text in the body would be read as markup.
std::string Page(std::string_view title, const std::string& body) {
  return fmt::format(
      "<!DOCTYPE html>\n<html lang=\"ja\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>{}</title>\n<style>{}</style>\n</head>\n<body>\n<main>\n{}</main>\n</body>\n</html>\n",
      EscapeHtml(title), kStyle, body);
}

// A key that is missing, null or not a string gives an empty string instead of an exception, so an
// incomplete ticket still renders, with gaps.
std::string Text(const nlohmann::ordered_json& ticket, const char* key) {
  auto it = ticket.find(key);
  return it != ticket.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string TicketCard(const nlohmann::ordered_json& ticket) {
  return fmt::format(
      "<section class=\"card\">\n<h1>{}</h1>\n<p>{}</p>\n<p class=\"period\">申込受付期間：{} 〜 {}</p>\n</section>\n",
      EscapeHtml(Text(ticket, "title")), EscapeHtml(Text(ticket, "description")), EscapeHtml(Text(ticket, "start_at")),
      EscapeHtml(Text(ticket, "end_at")));
}

}  // namespace

// One pass over the input, so the ampersands it writes are never escaped again: "a<b&c" becomes
// "a&lt;b&amp;c". Both quote characters are covered because the form places these texts inside
// quoted attributes. UTF-8 passes through unchanged, since no byte of a multibyte character equals
// one of the five.
std::string EscapeHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string ApplicationFormPage(const nlohmann::ordered_json& ticket, std::string_view formToken,
                                const Application& values, std::string_view problem) {
  // A fresh form has seats 0 and starts at 1. A refused number above the limit, say 9, is shown
  // again as typed.
  std::string seats = values.seats > 0 ? std::to_string(values.seats) : "1";
  std::string body = TicketCard(ticket);
  body += "<section class=\"card\">\n<h2>お申し込み</h2>\n";
  if (!problem.empty()) body += fmt::format("<p class=\"problem\">{}</p>\n", EscapeHtml(problem));
  // The hidden "form" field carries the credential back with the submission. The action is
  // relative, so it resolves against the address the page was opened at.
  body += fmt::format(
      "<form method=\"post\" action=\"ticket\">\n"
      "<input type=\"hidden\" name=\"form\" value=\"{}\">\n"
      "<label for=\"name\">お名前 (Name)</label>\n"
      "<input id=\"name\" name=\"name\" maxlength=\"100\" required value=\"{}\">\n"
      "<label for=\"email\">メールアドレス (E-mail)</label>\n"
      "<input id=\"email\" name=\"email\" type=\"email\" maxlength=\"254\" required value=\"{}\">\n"
      "<label for=\"seats\">枚数 (Seats)</label>\n"
      "<input id=\"seats\" name=\"seats\" type=\"number\" min=\"1\" max=\"4\" required value=\"{}\">\n"
      "<button type=\"submit\">申し込む</button>\n</form>\n</section>\n",
      EscapeHtml(formToken), EscapeHtml(values.name), EscapeHtml(values.email), seats);
  return Page(Text(ticket, "title"), body);
}

std::string AppliedPage(const nlohmann::ordered_json& ticket, const Application& application) {
  std::string body = TicketCard(ticket);
  body += fmt::format(
      "<section class=\"card\">\n<h2>お申し込みを受け付けました</h2>\n"
      "<p>{} 様、{} 枚のお申し込みを受け付けました。結果は {} にお知らせします。</p>\n"
      "<p>Thank you. Your application has been received.</p>\n</section>\n",
      EscapeHtml(application.name), application.seats, EscapeHtml(application.email));
  return Page("お申し込み完了", body);
}

std::string NoticePage(std::string_view heading, std::string_view message) {
  // The heading is escaped here for the body only; Page gets the raw one for the title.
  return Page(heading, fmt::format("<section class=\"card\">\n<h1>{}</h1>\n<p>{}</p>\n</section>\n",
                                   EscapeHtml(heading), EscapeHtml(message)));
}

}  // namespace Tessera::Server
