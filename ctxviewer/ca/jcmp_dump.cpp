// The exchange dump of the CA client: one appended block per exchange in a
// dated text file "cwsDump<date>.txt".
#include <cstdio>

#include "ctxviewer/ca/VyX509jCMPClient.h"
#include "rtl/timeutil.h"

// Writes the exchange from the members that exchange() has just filled: address, method, sent
// headers, request body, then the answer's headers, body and status line. exchange() calls it
// before clearing answerBody_ on a failure.
void TCjCMPClient::dumpExchange() {
  TCString name;
  fileNameFromDate("txt", dumpFolder_.c_str(), "cwsDump", name);
  FILE* file = fopen(name.c_str(), "a");
  // A dump file that cannot be opened is passed over; the exchange and its result are not
  // affected.
  if (file == nullptr) return;
  fprintf(file, "===================================%s===================================\n", currentTime().c_str());
  fprintf(file, "** URL:%s\n", url_.c_str());
  fprintf(file, "** Request:\n%s %s\n", method_.c_str(), relativePath_.c_str());
  for (const std::string& line : transport_.sentHeaders()) fprintf(file, "%s\n", line.c_str());
  if (!requestBody_.empty()) fprintf(file, "%s\n", requestBody_.c_str());
  fprintf(file, "\n** Response:\n");
  for (const std::string& line : outcome_.headers) fprintf(file, "%s\n", line.c_str());
  if (!answerBody_.empty()) fprintf(file, "%s\n", answerBody_.c_str());
  fprintf(file, "%s\n=================================End=================================\n \n",
          outcome_.statusLine.c_str());
  fclose(file);
}
