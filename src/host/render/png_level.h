// How hard a PNG's image data is compressed (host/render/png.cpp has the
// measured figures): Balanced, the default, weighs size against time; Fast
// is quicker and larger; Small is smaller and many times slower.
#pragma once

namespace host {

enum class PngLevel { Fast, Balanced, Small };

}  // namespace host
