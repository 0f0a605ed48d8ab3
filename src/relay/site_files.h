// The relay's HTTP side: the web page's files, and the answers that are not a
// file (a fresh room code, not found, wrong method).
#pragma once

#include <utility>

#include <boost/beast/http.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace relay_http {

using Request = boost::beast::http::request<boost::beast::http::string_body>;
using TextResponse = boost::beast::http::response<boost::beast::http::string_body>;
using FileResponse = boost::beast::http::response<boost::beast::http::file_body>;

// The file under site that a request's target names, or nothing for a target
// that could step outside it or names no plain name ("/" is index.html).
std::optional<std::string> SitePath(std::string_view target, const std::string& site);

// The Content-Type for a file name, by its ending.
std::string_view ContentType(std::string_view path);

TextResponse Text(const Request& request, unsigned status, std::string body,
                  std::string_view type = "text/plain; charset=utf-8");

// The file a GET names, or nothing when there is none.
std::optional<FileResponse> File(const Request& request, const std::string& site);

}  // namespace relay_http
