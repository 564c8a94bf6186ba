#pragma once

#include "CorvaneCore/Files/ProjectFileListing.h"
#include "CorvaneCore/Remote/Files/RemoteFileRequest.h"
#include "CorvaneCore/Remote/Scripts/RemoteFileDialect.h"
#include "model/Bytes.h"
#include "model/FileStat.h"
#include "model/FolderListing.h"
#include "model/SaveOutcome.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::core {

// The shell scripts that work on a machine's files, and the readers of their answers. Every
// path and word goes into a script single-quoted; nothing a machine answers is ever run here.
namespace RemoteFileScripts {

// Path guards; each throws ProjectFileError::failed before any script is built.
void checkAbsolute(std::string_view path);
// Absolute, and no empty, "." or ".." component after the root.
void checkPlain(std::string_view path);
bool isHomeOrAbove(std::string_view path, const std::optional<std::string> &home);

// Shell fragments.
std::string_view prelude();
std::string resolveFunction(const RemoteFileDialect &dialect);
std::string digestFunction(RemoteFileTools::Digest digest);
std::string statFunctions(RemoteFileDialect::Flavour flavour);
std::string_view statLineFunction();
std::string readFunction(RemoteFileDialect::Flavour flavour);
std::string patternLiteral(std::string_view text, bool foldingCase);
std::string protectedPatterns(const std::vector<std::string> &roots, bool foldingCase);
std::string entryChecks(std::string_view path, const std::vector<std::string> &protectedRoots,
                        const RemoteFileDialect &dialect);

// Answer helpers; none of them throws.
std::optional<FileTime> fileTime(std::string_view text);
std::optional<FileStat> gnuStat(const std::vector<std::string> &fields,
                                const std::optional<std::string> &link);
std::optional<FileStat> bsdStat(const std::vector<std::string> &fields,
                                std::optional<std::uint32_t> uid,
                                const std::set<std::uint32_t> &groups);
std::optional<FileStat> statRecord(std::string_view record, const RemoteFileDialect &dialect);
std::vector<Bytes> nulParts(const Bytes &data);
std::vector<Bytes> completeLines(const Bytes &data);
std::vector<Bytes> split(const Bytes &data, std::string_view separator);
std::string deniedWords(std::string_view line);
// One line of cv_stat: absent for "none"; throws ProjectFileError for a denial or a line that
// does not read.
std::optional<FileStat> statAnswer(std::string_view line, const RemoteFileDialect &dialect);

// Requests, one per operation. The builders throw ProjectFileError for a path or dialect they
// refuse.
RemoteFileRequest<std::optional<FileStat>> stat(const std::string &path,
                                                const RemoteFileDialect &dialect);
RemoteFileRequest<std::optional<FilePeek>> peek(const std::string &path,
                                                const RemoteFileDialect &dialect);
RemoteFileRequest<std::string> resolve(const std::string &path, const RemoteFileDialect &dialect);
RemoteFileRequest<std::optional<FileReading>> read(const std::string &path, std::int64_t limit,
                                                   const RemoteFileDialect &dialect);
struct SaveRequestOptions {
    std::optional<Bytes> expected;
    bool splittingHardLinks = false;
    bool droppingAccessList = false;
    std::int64_t currentLimit = 8 * 1024 * 1024;
};
RemoteFileRequest<SaveOutcome> save(const Bytes &data, const std::string &path,
                                    const SaveRequestOptions &options,
                                    const std::vector<std::string> &protectedRoots,
                                    const RemoteFileDialect &dialect);
RemoteFileRequest<FileStat> create(const std::string &path, bool folder,
                                   const std::vector<std::string> &protectedRoots,
                                   const RemoteFileDialect &dialect);
// Both answer the paths as the machine resolved them: source and target, or the removed path.
RemoteFileRequest<std::vector<std::string>> move(const std::string &from, const std::string &to,
                                                 const std::vector<std::string> &protectedRoots,
                                                 const RemoteFileDialect &dialect);
RemoteFileRequest<std::vector<std::string>> remove(const std::string &path,
                                                   const std::vector<std::string> &protectedRoots,
                                                   const RemoteFileDialect &dialect);
// Look-only checks of whether a move or removal whose answer was lost happened; they throw
// failed("unknown") when it cannot be told.
RemoteFileRequest<std::vector<std::string>>
moveLanded(const std::string &from, const std::string &to, const RemoteFileDialect &dialect);
RemoteFileRequest<std::vector<std::string>> removeLanded(const std::string &path,
                                                         const RemoteFileDialect &dialect);

// A folder's entry as the machine listed it, before it is judged showable.
struct RawEntry {
    Bytes name;
    FileStat stat;
    // Where a symbolic link leads, as the machine resolved it.
    std::optional<Bytes> resolved;
    // The BSD "hidden" file flag.
    bool hiddenFlag = false;
    bool operator==(const RawEntry &) const = default;
};
struct RawListing {
    std::vector<RawEntry> entries;
    bool isComplete = false;
    // The machine stopped at the entry cap.
    bool isCut = false;
};
struct TokenRecords {
    std::vector<std::vector<Bytes>> records;
    // The data ended inside a record.
    bool partial = false;
};
TokenRecords tokenRecords(const Bytes &data, std::string_view token, std::size_t count);
std::string listBody(const std::string &folder, bool showingHidden, std::int64_t limit,
                     std::string_view sentinel, const RemoteFileDialect &dialect);
// Every file of a project folder for Open File: git's list inside a work tree, otherwise a
// walk that skips build and dependency folders and stops after the walk cap.
RemoteFileRequest<ProjectFileListing> listProject(const std::string &folder, bool showingHidden,
                                                  const RemoteFileDialect &dialect);
ProjectFileListing parseProjectList(const RemoteRunResult &result, std::string_view token,
                                    bool showingHidden);

// A pipe stage that lets the first `count` NUL-ended records through.
std::string capNUL(std::int64_t count, const RemoteFileDialect &dialect);

RemoteFileRequest<FolderListing> list(const std::string &folder, bool showingHidden,
                                      const RemoteFileDialect &dialect);
RawListing gnuListing(const Bytes &data, std::string_view sentinel);
RawListing bsdListing(const Bytes &data, std::string_view sentinel);
FolderListing parseList(const RemoteRunResult &result, const std::string &folder,
                        bool showingHidden, std::string_view sentinel,
                        const RemoteFileDialect &dialect);

// One step of a copy into a staging folder; paths are relative to the staging folder.
struct CopyStep {
    enum class Kind { folder, link, bytes, seal };
    Kind kind = Kind::folder;
    std::string path;
    // A link's target.
    std::string target;
    // The bytes to write; the first bytes of a file make it.
    Bytes data;
    bool first = false;
    // A seal's SHA-256 in lower-case hexadecimal, mode and size.
    std::string digest;
    std::uint16_t mode = 0;
    std::int64_t size = 0;
};
struct CopyFinish {
    std::string path;
    bool replaced = false;
    bool operator==(const CopyFinish &) const = default;
};
RemoteFileRequest<std::string> copyBegin(const std::string &to, const std::string &stagingName,
                                         bool replacing,
                                         const std::vector<std::string> &protectedRoots,
                                         const RemoteFileDialect &dialect);
RemoteFileRequest<bool> copyChunk(const std::vector<CopyStep> &steps, const std::string &staging,
                                  const RemoteFileDialect &dialect);
// An entry the copy replaces is moved aside into the staging folder and deleted only once the
// copy stands in its place; when the copy cannot be moved there, it is moved back.
RemoteFileRequest<CopyFinish>
copyFinish(const std::string &staging, const std::string &to, bool replacing,
           const std::vector<std::pair<std::string, std::uint16_t>> &folderModes,
           const std::vector<std::string> &protectedRoots, const RemoteFileDialect &dialect);
RemoteFileRequest<std::optional<std::string>>
copyLanded(const std::string &staging, const std::string &to, const RemoteFileDialect &dialect);
RemoteFileRequest<bool> copyAbandon(const std::string &staging);
// The start of the failure text of a copy that could neither be put in place nor put back what
// it replaces; the path where that entry now waits follows.
inline constexpr std::string_view keptAside =
    "the copy could not be put in place, and what it replaces is kept at ";
void parseCopyStep(const Bytes &output);
CopyFinish parseCopyFinish(const Bytes &output);

// Readers, for recorded answers.
std::optional<FileStat> parseStat(const Bytes &output, const RemoteFileDialect &dialect);
std::optional<FilePeek> parsePeek(const Bytes &output, const RemoteFileDialect &dialect);
std::string parseResolve(const Bytes &output);
// The inflated read answer.
std::optional<FileReading> reading(const Bytes &answer, std::int64_t limit,
                                   const RemoteFileDialect &dialect);
std::optional<FileReading> parseRead(const RemoteRunResult &result, std::int64_t limit,
                                     const RemoteFileDialect &dialect);
SaveOutcome parseSave(const RemoteRunResult &result, std::int64_t limit,
                      const RemoteFileDialect &dialect);
FileStat parseCreate(const Bytes &output, const RemoteFileDialect &dialect);
std::vector<std::string> changedPaths(const Bytes &output, std::string_view word, std::size_t count,
                                      std::string_view act);

} // namespace RemoteFileScripts

} // namespace corvane::core
