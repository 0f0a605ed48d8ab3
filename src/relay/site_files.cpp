// Serving the web page's files: only plain names under the site's folder,
// with their content types, so that one relay process is a whole site.
#include "relay/site_files.h"

#include <array>
#include <utility>

namespace http = boost::beast::http;

namespace relay_http {

// Turns a GET request into a file response, or builds a short text answer. File passes the raw
// target to SitePath, which either refuses it or returns a path under the site folder; that path
// is then opened and its ending picks the content type. Every refusal, from a wrong method to a
// file that won't open, comes back as the same empty optional, so the reason is lost to the
// caller. Nothing is shared between calls.
std::optional<std::string> SitePath(std::string_view target, const std::string& site) {
  if (site.empty()) return std::nullopt;
  // With neither mark present the find gives npos and the whole target stays; "/app.js?v=2"
  // becomes "/app.js".
  target = target.substr(0, target.find_first_of("?#"));
  if (target.empty() || target.front() != '/') return std::nullopt;
  if (target == "/") target = "/index.html";
  // Plain names only: no "..", no hidden files, no escapes a file system might take.
  std::string_view rest = target.substr(1);
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    // An empty part comes from a doubled slash, as in "/a//b".
    if (part.empty() || part.front() == '.') return std::nullopt;
    for (char c : part) {
      const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                         (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
      // Percent escapes are not decoded, so "/a%20b" is refused at the '%'.
      if (!plain) return std::nullopt;
    }
    rest = slash == std::string_view::npos ? "" : rest.substr(slash + 1);
    // A trailing slash would otherwise end the loop unnoticed: "/docs/" is refused here, while
    // "/docs" passes.
    if (slash != std::string_view::npos && rest.empty()) return std::nullopt;
  }
  return site + std::string(target);
}

std::string_view ContentType(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".wasm", "application/wasm"},
      {".json", "application/json"},
      {".webmanifest", "application/manifest+json"},
      {".png", "image/png"},
      {".svg", "image/svg+xml"},
      {".gif", "image/gif"},
  }};
  for (const auto& [ending, type] : kTypes) {
    // The size test must come first, or the subtraction would wrap for a path shorter than the
    // ending. Case counts: "A.PNG" falls through to the default.
    if (path.size() >= ending.size() && path.substr(path.size() - ending.size()) == ending)
      return type;
  }
  return "application/octet-stream";
}

TextResponse Text(const Request& request, unsigned status, std::string body,
                  std::string_view type) {
  TextResponse response{static_cast<http::status>(status), request.version()};
  response.set(http::field::content_type, std::string(type));
  response.set(http::field::cache_control, "no-store");
  response.keep_alive(request.keep_alive());
  response.body() = std::move(body);
  // Must follow the body assignment, since it sets the length header from the body as it stands.
  response.prepare_payload();
  return response;
}

std::optional<FileResponse> File(const Request& request, const std::string& site) {
  if (request.method() != http::verb::get) return std::nullopt;
  const std::optional<std::string> path =
      SitePath(std::string_view(request.target().data(), request.target().size()), site);
  if (!path) return std::nullopt;
  http::file_body::value_type body;
  boost::beast::error_code ec;
  body.open(path->c_str(), boost::beast::file_mode::scan, ec);
  if (ec) return std::nullopt;
  // Read before the body is moved into the response below.
  const auto size = body.size();
  FileResponse response{std::piecewise_construct, std::make_tuple(std::move(body)),
                        std::make_tuple(http::status::ok, request.version())};
  response.set(http::field::content_type, std::string(ContentType(*path)));
  response.set("X-Content-Type-Options", "nosniff");
  response.content_length(size);
  response.keep_alive(request.keep_alive());
  return response;
}

}  // namespace relay_http
