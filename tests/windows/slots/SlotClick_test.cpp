#include "windows/slots/UseFixture.h"
