/*
 * Runs the API server's main on the arguments after the program name, turning an escaping
 * std::exception into exit status 1.
 */
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "cli/api_server.h"

int main(int argc, char** argv) {
  try {
    return velmora::api_server::main(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& e) {
    std::cerr << "velmora-web: " << e.what() << '\n';
    return 1;
  }
}
