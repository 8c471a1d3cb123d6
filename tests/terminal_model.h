// A small model of a terminal for the tests of the terminal host: it takes
// exactly the sequences the frame encoder may send (CUP, CUF, SGR, ED 2,
// DECTCEM) and UTF-8 text, and records anything else as a fault.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host::terminal::testing {

struct ModelCell {
  char32_t glyph = U' ';
  std::string fg = "default", bg = "default";  // the SGR parameters that set them
  bool blink = false;
};

class TerminalModel {
 public:
  TerminalModel(int columns, int rows) : columns_(columns), rows_(rows), cells_(static_cast<size_t>(columns * rows)) {}

  // Takes mode switches, queries and protocol pushes (the host's set-up and
  // tear-down) without calling them faults; they are recorded in modes().
  void AllowModes() { allow_modes_ = true; }
  const std::vector<std::string>& modes() const { return modes_; }
  std::string Row(int row) const {
    std::string out;
    for (int c = 0; c < columns_; ++c) {
      const char32_t g = at(row, c).glyph;
      out += g < 0x80 ? static_cast<char>(g) : '?';
    }
    return out;
  }

  void Feed(std::string_view bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
      const auto b = static_cast<uint8_t>(bytes[i]);
      if (b == 0x1B) {
        if (i + 1 >= bytes.size() || bytes[i + 1] != '[') return Fault("ESC without [", i);
        size_t j = i + 2;
        while (j < bytes.size() && static_cast<uint8_t>(bytes[j]) >= 0x20 && static_cast<uint8_t>(bytes[j]) < 0x40) ++j;
        if (j >= bytes.size()) return Fault("unfinished CSI", i);
        Csi(std::string(bytes.substr(i + 2, j - i - 2)), bytes[j], i);
        i = j + 1;
        continue;
      }
      if (b < 0x20 || b == 0x7F) return Fault("control byte", i);
      char32_t cp = b;
      size_t length = 1;
      if (b >= 0xF0) {
        cp = b & 0x07;
        length = 4;
      } else if (b >= 0xE0) {
        cp = b & 0x0F;
        length = 3;
      } else if (b >= 0xC0) {
        cp = b & 0x1F;
        length = 2;
      } else if (b >= 0x80)
        return Fault("stray continuation byte", i);
      if (i + length > bytes.size()) return Fault("cut UTF-8", i);
      for (size_t k = 1; k < length; ++k) cp = (cp << 6) | (static_cast<uint8_t>(bytes[i + k]) & 0x3F);
      if (cp >= 0x80 && cp < 0xA0) return Fault("C1 control", i);
      Print(cp);
      i += length;
    }
  }

  const ModelCell& at(int row, int column) const { return cells_[static_cast<size_t>(row * columns_ + column)]; }
  const std::vector<std::string>& faults() const { return faults_; }
  bool cursor_visible() const { return cursor_visible_; }
  int row() const { return row_; }
  int column() const { return column_; }

 private:
  void Fault(const std::string& what, size_t at) { faults_.push_back(what + " at byte " + std::to_string(at)); }

  void Print(char32_t cp) {
    if (pending_wrap_) {
      pending_wrap_ = false;
      column_ = 0;
      if (++row_ >= rows_) {
        Fault("scrolled", 0);
        row_ = rows_ - 1;
      }
    }
    ModelCell& cell = cells_[static_cast<size_t>(row_ * columns_ + column_)];
    cell.glyph = cp;
    cell.fg = fg_;
    cell.bg = bg_;
    cell.blink = blink_;
    if (column_ + 1 >= columns_)
      pending_wrap_ = true;
    else
      ++column_;
  }

  static std::vector<int> Numbers(const std::string& params) {
    std::vector<int> out{-1};
    for (const char ch : params) {
      if (ch == ';')
        out.push_back(-1);
      else if (ch >= '0' && ch <= '9')
        out.back() = (out.back() < 0 ? 0 : out.back()) * 10 + (ch - '0');
    }
    return out;
  }

  void Csi(const std::string& params, char final, size_t at) {
    if (params == "?25" && (final == 'h' || final == 'l')) {
      cursor_visible_ = final == 'h';
      return;
    }
    if (!params.empty() && params[0] >= 0x3C && params[0] <= 0x3F) {
      if (allow_modes_) {
        modes_.push_back(params + final);
        return;
      }
      return Fault("private mode " + params + final, at);
    }
    const std::vector<int> n = Numbers(params);
    auto arg = [&](size_t k, int fallback) { return k < n.size() && n[k] >= 0 ? n[k] : fallback; };
    switch (final) {
      case 'H':
        row_ = arg(0, 1) - 1;
        column_ = arg(1, 1) - 1;
        pending_wrap_ = false;
        if (row_ < 0 || row_ >= rows_ || column_ < 0 || column_ >= columns_) Fault("CUP off screen", at);
        break;
      case 'C':
        column_ += arg(0, 1);
        pending_wrap_ = false;
        if (column_ >= columns_) Fault("CUF off screen", at);
        break;
      case 'J':
        if (arg(0, 0) != 2) return Fault("ED other than 2", at);
        for (ModelCell& cell : cells_) cell = ModelCell{' ', "default", bg_, false};
        break;
      case 'm':
        Sgr(n, at);
        break;
      case 'S':
      case 'T': {  // scroll up / down; rows brought in are erased in the current background
        const int k = arg(0, 1);
        std::vector<ModelCell> moved(cells_.size(), ModelCell{' ', "default", bg_, false});
        for (int r = 0; r < rows_; ++r) {
          const int from = final == 'S' ? r + k : r - k;
          if (from < 0 || from >= rows_) continue;
          for (int c = 0; c < columns_; ++c) moved[static_cast<size_t>(r * columns_ + c)] = this->at(from, c);
        }
        cells_ = std::move(moved);
        break;
      }
      default:
        if (allow_modes_) {
          modes_.push_back(params + final);
          break;
        }
        Fault(std::string("CSI final ") + final, at);
    }
  }

  void Sgr(const std::vector<int>& n, size_t at) {
    for (size_t k = 0; k < n.size(); ++k) {
      const int p = n[k] < 0 ? 0 : n[k];
      if (p == 0) {
        fg_ = bg_ = "default";
        blink_ = false;
      } else if (p == 5)
        blink_ = true;
      else if (p == 25)
        blink_ = false;
      else if ((p >= 30 && p <= 37) || (p >= 90 && p <= 97))
        fg_ = std::to_string(p - (p >= 90 ? 90 : 30) + (p >= 90 ? 8 : 0));
      else if ((p >= 40 && p <= 47) || (p >= 100 && p <= 107))
        bg_ = std::to_string(p - (p >= 100 ? 100 : 40) + (p >= 100 ? 8 : 0));
      else if ((p == 38 || p == 48) && k + 1 < n.size()) {
        std::string value;
        if (n[k + 1] == 2 && k + 4 < n.size()) {
          value = "#" + std::to_string(n[k + 2]) + "," + std::to_string(n[k + 3]) + "," + std::to_string(n[k + 4]);
          k += 4;
        } else if (n[k + 1] == 5 && k + 2 < n.size()) {
          value = "@" + std::to_string(n[k + 2]);
          k += 2;
        } else {
          return Fault("bad extended colour", at);
        }
        (p == 38 ? fg_ : bg_) = value;
      } else {
        return Fault("SGR " + std::to_string(p), at);
      }
    }
  }

  int columns_, rows_;
  std::vector<ModelCell> cells_;
  std::vector<std::string> faults_;
  int row_ = 0, column_ = 0;
  bool pending_wrap_ = false;
  std::string fg_ = "default", bg_ = "default";
  bool blink_ = false;
  bool cursor_visible_ = true;
  bool allow_modes_ = false;
  std::vector<std::string> modes_;
};

}  // namespace host::terminal::testing
