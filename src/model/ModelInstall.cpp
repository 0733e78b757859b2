#include "model/ModelInstall.h"

void InstallModel() {}
