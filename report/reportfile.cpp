// The report stream.
#include "report/reportfile.h"

#include "core/log.h"

std::FILE* ReportFile()
{
    return LogFile ? LogFile : stdout;
}
