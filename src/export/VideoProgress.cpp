#include "export/VideoProgress.h"

#include "moc_VideoProgress.cpp"
