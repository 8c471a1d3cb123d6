// Turning the machine's display state into pictures.
#pragma once
