// Choosing the profile, and the way of each file through it (profile.h).
#include "shell/profile.h"

#include "ansi/decoded_picture.h"

namespace shell {

Format FormatOf(const std::string& name) {
  switch (ansi::SniffPictureFormat(name)) {
    case ansi::PictureFormat::Ansi:
      return Format::AnsiText;
    case ansi::PictureFormat::Bin:
      return Format::Bin;
    case ansi::PictureFormat::XBin:
      return Format::XBin;
    case ansi::PictureFormat::Adf:
      return Format::Adf;
    case ansi::PictureFormat::Idf:
      return Format::Idf;
    case ansi::PictureFormat::Tundra:
      return Format::Tundra;
    case ansi::PictureFormat::PcBoard:
      return Format::PcBoard;
    case ansi::PictureFormat::Avatar:
      return Format::Avatar;
  }
  return Format::AnsiText;
}

PicturePlan Profile::PlanFor(const std::string& name) const {
  PicturePlan plan;
  plan.format = FormatOf(name);
  switch (plan.format) {
    case Format::AnsiText:
      plan.reading = ansi_reading;
      plan.viewing = ansi_viewing;
      break;
    case Format::Bin:
    case Format::XBin:
    case Format::Adf:
    case Format::Idf:
    case Format::Tundra:
    case Format::PcBoard:
    case Format::Avatar:
      plan.reading = Reading::Decoder;
      plan.viewing = Viewing::Picture;
      break;
  }
  return plan;
}

Profile ChooseProfile(const ProgramOptions& options) {
  Profile profile;
  profile.ice = options.ice;
  profile.columns = options.columns;
  if (options.modern) {
    profile.ansi_reading = Reading::ModernAnsi;
    profile.ansi_viewing = Viewing::Modern;
    profile.list_overflow = picker::ListOverflow::ShowWhatFits;
    profile.selection_packs = true;
    profile.next_picture_keys = true;
    profile.baud = options.baud;
    profile.leave_when_drawn = options.leave_when_drawn;
  }
  return profile;
}

}  // namespace shell
