// Choosing the profile, and the way of each file through it (profile.h).
#include "shell/profile.h"

namespace shell {

Format FormatOf(const std::string& /*name*/) {
  // Every file is ANSI text until a format of its own claims it here (by its
  // name or its SAUCE record's file type).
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
  }
  return plan;
}

Profile ChooseProfile(const ProgramOptions& options) {
  Profile profile;
  profile.ice = options.ice;
  if (options.modern) {
    profile.ansi_reading = Reading::ModernAnsi;
    profile.ansi_viewing = Viewing::Modern;
    profile.list_overflow = picker::ListOverflow::ShowWhatFits;
  }
  return profile;
}

}  // namespace shell
