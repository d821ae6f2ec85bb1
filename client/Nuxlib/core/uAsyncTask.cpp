#include "core/uAsyncTask.h"
