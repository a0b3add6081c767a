#pragma once

// Test support of the compiler room: the configuration of each target kind,
// a lowering that emits hand-built instructions, and the image as an
// independent reader (pyelftools) sees it.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "compilation/awg_compiler_config.hpp"
#include "compiler/program_lowering.hpp"

namespace tarvek::testing {

// The configuration the compile entry makes for a kind (memory offset,
// sample format and FIFO settings of the kind).
inline AWGCompilerConfig configFor(AwgDeviceType kind) {
    AWGCompilerConfig config;
    config.deviceType = kind;
    switch (kind) {
        case AwgDeviceType::baltor:
        case AwgDeviceType::fendral:
            config.memoryOffset = 0xD0000000;
            config.sampleFormat = SampleFormat::baltor;
            break;
        case AwgDeviceType::quensa:
            config.memoryOffset = 0x80000000;
            config.sampleFormat = static_cast<SampleFormat>(1);
            config.fifoAllocation = true;
            config.fifoPlayMode = true;
            config.sampleRate = 2.4e9;
            break;
        case AwgDeviceType::vardel_qa:
            config.sampleFormat = static_cast<SampleFormat>(2);
            break;
        default:
            config.sampleFormat = static_cast<SampleFormat>(1);
            config.fifoAllocation = true;
            break;
    }
    return config;
}

inline const std::vector<AwgDeviceType> kAllKinds = {
    AwgDeviceType::baltor,    AwgDeviceType::quensa,    AwgDeviceType::fendral,
    AwgDeviceType::vardel_qa, AwgDeviceType::vardel_sg, AwgDeviceType::vardel_qc_sg,
    AwgDeviceType::vardel_li, AwgDeviceType::palmevo,   AwgDeviceType::duvrik,
};

// The records a lowering made: those it wrote into the pipeline's program
// list (behind the frame's empty front entries), then those it left in its
// result.
inline AsmList loweredRecords(const LoweringRequest& request, const LoweredProgram& lowered) {
    AsmList records;
    if (request.program != nullptr) {
        records = *request.program;
    }
    if (lowered.result) {
        records.append(lowered.result->asmList);
    }
    return records;
}

// A lowering that ignores the syntax tree: `build` fills the result from the
// request's builders and scopes.
using LoweringBody = std::function<void(const LoweringRequest&, EvalResults&)>;
inline ProgramLowering handLowering(LoweringBody build) {
    return [build = std::move(build)](const LoweringRequest& request) {
        LoweredProgram lowered;
        lowered.result = std::make_shared<EvalResults>();
        build(request, *lowered.result);
        return lowered;
    };
}

// `count` times: a fresh register := i, stored to user register i, each at
// source line i + 1.
inline LoweringBody userRegisterStores(int count) {
    return [count](const LoweringRequest& request, EvalResults& result) {
        AsmCommands& cmds = *request.asmCommands;
        for (int i = 0; i < count; ++i) {
            cmds.lineNr = i + 1;
            const AsmRegister reg(request.globalScope->getRegisterNumber());
            result.asmList.append(cmds.addi(reg, AsmRegister(0), i % 1000));
            result.asmList.append(cmds.suser(reg, static_cast<std::uint32_t>(i % 1000)));
        }
    };
}

// A file that is removed with the object.
class TempFile {
  public:
    explicit TempFile(const std::string& suffix) {
        static int counter = 0;
        path_ = ::testing::TempDir() + "tarvek_compiler_" + std::to_string(::getpid()) + "_" +
                std::to_string(counter++) + suffix;
    }
    ~TempFile() { std::remove(path_.c_str()); }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The image as pyelftools reads it (tests/tools/elf_dump.py).
struct ElfView {
    struct Section {
        std::string name, type;
        std::uint64_t flags = 0, address = 0, size = 0, alignment = 0;
        std::string data;  // the bytes
    };
    struct Segment {
        std::string type;
        std::uint64_t offset = 0, address = 0, fileSize = 0, memorySize = 0, flags = 0,
                      alignment = 0;
        std::string sections;
    };
    std::vector<std::string> header;  // the header fields as printed
    std::vector<Section> sections;
    std::vector<Segment> segments;

    const Section* section(const std::string& name) const {
        for (const auto& s : sections) {
            if (s.name == name) {
                return &s;
            }
        }
        return nullptr;
    }
};

inline std::string unhex(const std::string& hex) {
    std::string bytes;
    if (hex == "-") {
        return bytes;
    }
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

inline ElfView readWithPyelftools(const std::string& image) {
    TempFile file(".elf");
    {
        std::ofstream out(file.path(), std::ios::binary);
        out.write(image.data(), static_cast<std::streamsize>(image.size()));
    }
    const std::string command = "/usr/bin/python3 '" TARVEK_SOURCE_DIR
                                "/tests/tools/elf_dump.py' '" +
                                file.path() + "' 2>&1";
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[65536];
        std::size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            output.append(buffer, n);
        }
        EXPECT_EQ(pclose(pipe), 0) << output;
    } else {
        ADD_FAILURE() << "cannot run " << command;
    }
    ElfView view;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::string kind;
        in >> kind;
        if (kind == "header") {
            for (std::string field; in >> field;) {
                view.header.push_back(field);
            }
        } else if (kind == "section") {
            ElfView::Section s;
            std::string index, offset, link, info, entrySize, data;
            in >> index >> s.name >> s.type >> s.flags >> s.address >> offset >> s.size >> link >>
                info >> s.alignment >> entrySize >> data;
            s.data = unhex(data);
            view.sections.push_back(s);
        } else if (kind == "segment") {
            ElfView::Segment g;
            std::string index, physical;
            in >> index >> g.type >> g.offset >> g.address >> physical >> g.fileSize >>
                g.memorySize >> g.flags >> g.alignment >> g.sections;
            view.segments.push_back(g);
        } else {
            ADD_FAILURE() << "unexpected line from pyelftools: " << line;
        }
    }
    return view;
}

}  // namespace tarvek::testing
