#include "host/render/render.h"
