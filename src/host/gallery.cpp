// The gallery: batch export into DIR/pictures with thumbnails into
// DIR/thumbnails, then the pages, written from what was converted.
#include "host/gallery.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <vector>

#include "ansi/diz.h"
#include "ansi/sauce.h"
#include "host/batch.h"
#include "host/files/output_file.h"
#include "host/packs.h"
#include "host/render/export.h"
#include "host/terminal_text.h"
#include "platform/cp437.h"
#include "platform/dos.h"

namespace host {

namespace {

namespace fs = std::filesystem;

constexpr const char* kPictures = "pictures";
constexpr const char* kThumbnails = "thumbnails";

// One picture on a page.
struct Card {
  std::string name;  // the picture's own name (bytes as in its folder or archive)
  std::string png;   // its PNG's name in the page's folder
  std::optional<ansi::SauceRecord> sauce;
};

struct Page {
  std::string place;   // relative to DIR/pictures ("" for the top page)
  std::string source;  // the folder or archive it shows (for its FILE_ID.DIZ)
  std::vector<Card> cards;
};

// The SAUCE record of a picture, read through the DOS layer so that an
// archive member is read as a file is.
std::optional<ansi::SauceRecord> SauceOf(platform::DosFileSystem& dos, const std::string& path) {
  int handle = 0;
  if (dos.Open(path, handle) != platform::dos_error::kNone) return std::nullopt;
  int32_t size = 0;
  std::vector<uint8_t> tail(ansi::kSauceTailSize);
  uint32_t done = 0;
  std::optional<ansi::SauceRecord> record;
  if (dos.Seek(handle, 0, 2, size) == 0) {
    const auto want = static_cast<int32_t>(std::min<size_t>(tail.size(), static_cast<size_t>(size)));
    int32_t at = 0;
    if (dos.Seek(handle, size - want, 0, at) == 0 &&
        dos.Read(handle, tail.data(), static_cast<uint32_t>(want), done) == 0) {
      record = ansi::ReadSauce(tail.data(), done, static_cast<uint64_t>(size));
    }
  }
  dos.Close(handle);
  return record;
}

// "../../" from the page of `place` up to DIR.
std::string UpToTop(const std::string& place) {
  if (place.empty()) return {};
  std::string up = "../";  // out of DIR/pictures
  for (const fs::path& part : fs::path(place)) {
    (void)part;
    up += "../";
  }
  return up;
}

std::string DateText(const std::string& date) {
  if (date.size() == 8 && std::all_of(date.begin(), date.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return date.substr(0, 4) + "-" + date.substr(4, 2) + "-" + date.substr(6, 2);
  }
  return platform::Cp437ToUtf8(date);
}

constexpr const char* kStyle =
    "body{background:#000;color:#aaa;font:15px/1.4 monospace;margin:24px}"
    "h1{color:#ff5;font-size:20px;margin:0 0 12px}h2{color:#5ff;font-size:17px;margin:24px 0 8px}"
    "a{color:#5f5}nav{margin-bottom:16px}"
    ".diz{display:inline-block;border:3px double #55f;padding:8px 14px;color:#fff;background:#00a;"
    "margin:0 0 16px;white-space:pre;font:16px/1.15 monospace}"
    ".grid{display:flex;flex-wrap:wrap;gap:16px;align-items:flex-start}"
    "figure{margin:0;width:324px;background:#111;border:1px solid #333;padding:6px}"
    "figure img{display:block;width:320px;image-rendering:pixelated;border:2px solid #000}"
    "figcaption{margin-top:6px;overflow-wrap:anywhere}figcaption b{color:#fff}"
    ".packs li{margin:4px 0}";

std::string Head(const std::string& title) {
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + title +
         "</title>\n<style>" + kStyle + "</style>\n</head>\n<body>\n";
}

std::string DizBlock(const std::string& source) {
  const auto diz = PackDiz(source);
  if (!diz) return {};
  const auto lines = ansi::DizLines(*diz);
  if (lines.empty()) return {};
  std::string out = "<pre class=\"diz\">";
  for (size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + HtmlText(lines[i]);
  return out + "</pre>\n";
}

std::string Cards(const Page& page, const std::string& to_thumbnails, const std::string& to_pictures) {
  if (page.cards.empty()) return {};
  std::string out = "<div class=\"grid\">\n";
  for (const Card& card : page.cards) {
    const std::string place = page.place.empty() ? card.png : page.place + "/" + card.png;
    const std::string name = HtmlText(card.name);
    out += "<figure><a href=\"" + to_pictures + UrlPath(card.png) + "\"><img src=\"" + to_thumbnails + UrlPath(place) +
           "\" alt=\"" + name + "\"></a>\n<figcaption><b>" + name + "</b>";
    if (card.sauce) {
      const ansi::SauceRecord& s = *card.sauce;
      for (const auto& [label, value] : {std::pair<const char*, std::string>{"", platform::Cp437ToUtf8(s.title)},
                                         {"by ", platform::Cp437ToUtf8(s.author)},
                                         {"of ", platform::Cp437ToUtf8(s.group)},
                                         {"", s.date.empty() ? std::string() : DateText(s.date)}}) {
        if (!value.empty()) out += "<br>" + std::string(label) + HtmlText(value);
      }
    }
    out += "</figcaption></figure>\n";
  }
  return out + "</div>\n";
}

bool WritePage(const fs::path& path, const std::string& html) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  std::string error;
  if (WriteOutputFile(path.string(), html, error) != OutputStatus::Written) {
    std::fprintf(stderr, "vornview: %s\n", SafeForTerminal(error).c_str());
    return false;
  }
  return true;
}

}  // namespace

std::string HtmlText(std::string_view bytes) {
  std::string out;
  size_t i = 0;
  while (i < bytes.size()) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    const platform::Utf8Sequence seq = platform::DecodeUtf8(bytes.substr(i));
    if (c >= 0x80 && seq.length > 0) {
      out.append(bytes.substr(i, seq.length));
      i += seq.length;
      continue;
    }
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        if (c < 0x20 || c >= 0x7F) {
          platform::AppendGlyphUtf8(out, c);
        } else {
          out += static_cast<char>(c);
        }
    }
    ++i;
  }
  return out;
}

std::string UrlPath(const std::string& relative) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : relative) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~' || c == '/') {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

int RunGallery(const HostOptions& options) {
  const fs::path dir = options.gallery_dir;
  std::error_code ec;
  if (fs::exists(fs::symlink_status(dir, ec)) && !fs::is_directory(dir, ec)) {
    std::fprintf(stderr, "vornview: --gallery=%s: not a folder\n", SafeForTerminal(dir.string()).c_str());
    return kUsageExitCode;
  }
  HostOptions batch = options;
  batch.gallery_dir.clear();
  batch.out_dir = (dir / kPictures).string();
  batch.thumbnail_dir = (dir / kThumbnails).string();
  std::vector<BatchJob> jobs;
  const int status = RunBatchExport(batch, &jobs);

  // The pictures converted, by the folder of their PNG.
  std::map<std::string, Page> pages;
  platform::DosFileSystem dos;
  const fs::path pictures = batch.out_dir;
  for (const BatchJob& job : jobs) {
    if (!job.converted) continue;
    const fs::path relative = fs::path(job.output).lexically_relative(pictures);
    const std::string place = relative.parent_path().string();
    Page& page = pages[place];
    page.place = place;
    if (page.source.empty()) page.source = fs::path(job.input).parent_path().string();
    page.cards.push_back(
        {fs::path(job.input).filename().string(), relative.filename().string(), SauceOf(dos, job.input)});
  }
  if (pages.empty()) return status;

  Page top;
  if (auto it = pages.find(""); it != pages.end()) {
    top = std::move(it->second);
    pages.erase(it);
  }
  bool written = true;
  for (const auto& [place, page] : pages) {
    const std::string up = UpToTop(place);
    const std::string title = HtmlText(place);
    std::string html = Head(title) + "<nav><a href=\"" + up + "index.html\">&#8593; all packs</a></nav>\n<h1>" + title +
                       "</h1>\n" + DizBlock(page.source) + Cards(page, up + kThumbnails + "/", "") +
                       "</body>\n</html>\n";
    written = WritePage(pictures / place / "index.html", html) && written;
  }
  std::string html = Head("Gallery") + "<h1>Gallery</h1>\n";
  if (!top.source.empty()) html += DizBlock(top.source);
  if (!pages.empty()) {
    html += "<ul class=\"packs\">\n";
    for (const auto& [place, page] : pages) {
      html += "<li><a href=\"" + std::string(kPictures) + "/" + UrlPath(place) + "/index.html\">" + HtmlText(place) +
              "</a> (" + std::to_string(page.cards.size()) + (page.cards.size() == 1 ? " picture" : " pictures") +
              ")</li>\n";
    }
    html += "</ul>\n";
  }
  html += Cards(top, std::string(kThumbnails) + "/", std::string(kPictures) + "/") + "</body>\n</html>\n";
  written = WritePage(dir / "index.html", html) && written;
  return written ? status : 1;
}

}  // namespace host
