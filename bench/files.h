// Benchmark: writing, sizing and comparing the files of the data folder. Linux only.
#pragma once
#include <cstdint>
#include <string>

void writeFile(const std::string& path, const std::string& content, int copies);
uint64_t fileSize(const std::string& path);
// Ends the benchmark at the first byte in which the two files differ.
void expectSameContent(const std::string& produced, const std::string& expected);
