/*
 * Turns what run() throws into an exit status: RunEnded carries its own, while exhausted memory
 * and other standard exceptions print a message and give 1.
 */
#include <exception>
#include <iostream>
#include <new>

#include "import/run.h"
#include "run_end.h"

int main(int argc, char* argv[]) {
  try {
    return quorin::importer::run(argc, argv);
  } catch (const quorin::RunEnded& end) {
    return end.status;
  } catch (const std::bad_alloc&) {
    std::cerr << "quorin-import: out of memory\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "quorin-import: " << e.what() << "\n";
    return 1;
  }
}
