#include "follow.h"

#include <algorithm>
#include <deque>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "include_lines.h"
#include "macro_expansion.h"
#include "text_encoding.h"

namespace fernwright::scan {

namespace {

bool ends_with(const std::string& text, std::string_view tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::string directory_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    return std::string();
  }
  return path.substr(0, slash == 0 || (slash == 2 && path[1] == ':') ? slash + 1 : slash);
}

std::string joined(const std::string& directory, const std::string& name) {
  if (directory.empty()) {
    return name;
  }
  return directory.back() == '/' ? directory + name : directory + "/" + name;
}

SourceLanguage language_by_suffix(const std::string& path) {
  static constexpr std::string_view k_cxx[] = {".cc", ".cpp", ".cxx", ".c++", ".cp", ".C"};
  if (ends_with(path, ".S") || ends_with(path, ".sx")) {
    return SourceLanguage::assembler_with_cpp;
  }
  if (ends_with(path, ".s") || ends_with(path, ".asm")) {
    return SourceLanguage::assembler;
  }
  for (std::string_view suffix : k_cxx) {
    if (ends_with(path, suffix)) {
      return SourceLanguage::cxx;
    }
  }
  return SourceLanguage::c;
}

// How one compile reads a file.
struct Reading {
  Lexing lexing;
  Encoding encoding;
  bool operator==(const Reading& other) const {
    return lexing == other.lexing && encoding == other.encoding;
  }
};

// How an include reads to a person; one through a macro with what the
// macro gave.
std::string written(const IncludeLine& line, const std::string& name, const std::string& macro) {
  if (!macro.empty()) {
    std::string given =
        line.form == IncludeLine::Form::angled ? "<" + name + ">" : "\"" + name + "\"";
    return "#include " + macro + " (" + given + ")";
  }
  if (line.assembler) {
    return (line.binary ? ".incbin \"" : ".include \"") + name + "\"";
  }
  std::string directive = line.optional ? (line.next ? "__has_include_next(" : "__has_include(")
                          : line.next   ? "#include_next "
                                        : "#include ";
  std::string shown = line.form == IncludeLine::Form::angled   ? "<" + name + ">"
                      : line.form == IncludeLine::Form::quoted ? "\"" + name + "\""
                                                               : name;
  return directive + shown + (line.optional ? ")" : "");
}

// What a name that came through a macro may make: a real include, or,
// where a call was applied to a name defined nowhere, one only where the
// file is there.
enum class Certainty { certain, only_if_found };

class Follower {
 public:
  Follower(const FollowInput& input, TreeFiles& files)
      : input_(input), files_(files), case_rule_(case_rule_of(input.platform)) {
    for (const std::string& definition : input.compile_definitions) {
      Definition parsed = parse_compile_definition(definition);
      if (!parsed.name.empty()) {
        definitions_[parsed.name].push_back(parsed);
      }
    }
    for (Definition& definition :
         scan_text(input.predefined_macros, Dialect::c_family).definitions) {
      definitions_[definition.name].push_back(std::move(definition));
    }
    for (const std::string& name : input.allow_shadowing) {
      allowed_.insert(case_key(name, case_rule_));
    }
    for (const std::string& directory : input.include_directories_before) {
      search_.push_back(SearchEntry{directory, -1});
    }
    for (std::size_t i = 0; i < input.candidates.size(); ++i) {
      search_.push_back(SearchEntry{input.candidates[i], static_cast<long>(i)});
    }
    for (const std::string& directory : input.include_directories_after) {
      search_.push_back(SearchEntry{directory, -1});
    }
  }

  FollowResult run();

 private:
  // A directory an include is looked for in, in the order of the compile
  // line; `candidate` its place among the walk's, -1 for the target's own.
  struct SearchEntry {
    std::string directory;
    long candidate;
  };
  using Key = std::pair<std::string, std::size_t>;  // normalized path, reading
  struct Reached {
    // The entry of the search through which it was found, for
    // #include_next; -1 for none.
    long through = -1;
    IncludeSite by;
  };
  // The include's context: the file it stands in and how that was read.
  struct Context {
    const std::string* file;
    std::size_t reading;
    long through;
    bool names_in_code_page;
  };
  struct MacroSite {
    std::string file;
    IncludeLine line;
    std::size_t reading;
    long through;
    bool names_in_code_page;
    std::set<std::string> resolved;  // header names already resolved
  };
  // An include found through the search, for the ambiguity told at the end.
  struct Resolution {
    IncludeSite site;
    std::string name;
    std::size_t start;
    std::size_t found;
  };

  std::size_t reading_index(const Reading& reading);
  std::size_t reading_of_source(const std::string& path);
  bool normal_of(const std::string& path, std::string& normal);
  void reach(const std::string& path, std::size_t reading, long through, const IncludeSite& by);
  void scan(const Key& key);
  void resolve(const Context& context, const IncludeLine& line, const std::string& raw, bool angled,
               const std::string& macro, Certainty certainty);
  // The entries of the search from `start` on that have `name`, cached.
  const std::vector<std::size_t>& hits(const std::string& name, std::size_t start);
  void tell_ambiguous(FollowResult& result);

  const FollowInput& input_;
  TreeFiles& files_;
  CaseRule case_rule_;
  std::vector<Reading> readings_;
  std::unordered_map<std::string, SourceLanguage> languages_of_sources_;
  std::vector<SearchEntry> search_;
  DefinitionTable definitions_;
  std::size_t definition_count_ = 0;
  std::unordered_set<std::string> allowed_;
  std::map<Key, Reached> reached_;
  std::deque<Key> queue_;
  std::vector<MacroSite> macros_;
  std::map<std::pair<std::string, std::size_t>, std::vector<std::size_t>> hit_cache_;
  std::unordered_map<std::string, std::size_t> candidate_index_;
  std::vector<bool> needed_;
  std::vector<IncludeSite> needed_by_;
  std::map<std::string, FoundThroughDirectory> found_;
  std::vector<Resolution> resolutions_;
  std::vector<std::string> unfollowable_;
  std::set<std::pair<std::string, std::size_t>> unfollowable_sites_;
  std::vector<UnresolvedInclude> unresolved_;
  std::vector<NotRead> not_read_;
  std::vector<std::string> unreadable_;
};

std::size_t Follower::reading_index(const Reading& reading) {
  auto at = std::find(readings_.begin(), readings_.end(), reading);
  if (at != readings_.end()) {
    return static_cast<std::size_t>(at - readings_.begin());
  }
  readings_.push_back(reading);
  return readings_.size() - 1;
}

std::size_t Follower::reading_of_source(const std::string& path) {
  if (languages_of_sources_.empty()) {
    for (const std::string& source : input_.assembler_with_cpp) {
      languages_of_sources_[source] = SourceLanguage::assembler_with_cpp;
    }
    for (const auto& [source, given] : input_.source_languages) {
      languages_of_sources_[source] = given;
    }
  }
  auto given = languages_of_sources_.find(path);
  SourceLanguage language =
      given != languages_of_sources_.end() ? given->second : language_by_suffix(path);
  Reading reading;
  auto compile = std::find_if(input_.languages.begin(), input_.languages.end(),
                              [&](const CompileLanguage& l) { return l.language == language; });
  if (compile != input_.languages.end()) {
    reading.lexing = lexing_for(language_mode(compile->compiler, language, compile->options));
    reading.encoding = encoding_for(compile->compiler, input_.ansi_code_page, compile->options);
  } else {
    reading.lexing =
        lexing_of(language == SourceLanguage::assembler_with_cpp ? Dialect::preprocessed_assembler
                  : language == SourceLanguage::assembler        ? Dialect::plain_assembler
                                                                 : Dialect::c_family);
  }
  return reading_index(reading);
}

bool Follower::normal_of(const std::string& path, std::string& normal) {
  // Win32 takes ".." by the text, links or not; the kernel after them.
  // The tree spells what is left as it lists the file.
  if (input_.platform == Platform::windows) {
    std::string lexical;
    return normalize_path(path, lexical) && files_.normal_path(lexical, normal);
  }
  return files_.normal_path(path, normal);
}

void Follower::reach(const std::string& path, std::size_t reading, long through,
                     const IncludeSite& by) {
  std::string normal;
  if (!normal_of(path, normal)) {
    return;  // above the top: not the tree's to read
  }
  Key key{normal, reading};
  if (reached_.emplace(key, Reached{through, by}).second) {
    queue_.push_back(std::move(key));
  }
}

const std::vector<std::size_t>& Follower::hits(const std::string& name, std::size_t start) {
  auto key = std::make_pair(case_key(name, case_rule_), start);
  auto cached = hit_cache_.find(key);
  if (cached != hit_cache_.end()) {
    return cached->second;
  }
  std::vector<std::size_t> found;
  // The target's own directories, few, each asked.
  for (std::size_t i = start; i < search_.size(); ++i) {
    if (search_[i].candidate < 0 && files_.is_file(joined(search_[i].directory, name))) {
      found.push_back(i);
    }
  }
  std::vector<std::string> directories;
  std::size_t first_candidate = input_.include_directories_before.size();
  if (files_.directories_with(name, directories)) {
    // From the directories that have the name to the candidates among
    // them: one look-up each, where asking each candidate costs one each.
    if (candidate_index_.empty()) {
      for (std::size_t i = 0; i < input_.candidates.size(); ++i) {
        candidate_index_.emplace(case_key(input_.candidates[i], case_rule_), i);
      }
    }
    for (const std::string& directory : directories) {
      auto at = candidate_index_.find(case_key(directory, case_rule_));
      if (at != candidate_index_.end() && first_candidate + at->second >= start) {
        found.push_back(first_candidate + at->second);
      }
    }
  } else {
    for (std::size_t i = std::max(start, first_candidate);
         i < first_candidate + input_.candidates.size(); ++i) {
      if (files_.is_file(joined(search_[i].directory, name))) {
        found.push_back(i);
      }
    }
  }
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return hit_cache_.emplace(key, std::move(found)).first->second;
}

void Follower::resolve(const Context& context, const IncludeLine& line, const std::string& raw,
                       bool angled, const std::string& macro, Certainty certainty) {
  if (raw.empty()) {
    return;
  }
  const std::string& file = *context.file;
  std::string name = raw;
  const Reading& reading = readings_[context.reading];
  if (context.names_in_code_page) {
    std::string utf8;
    if (!files_.from_code_page(reading.encoding.name_code_page, raw, utf8)) {
      unresolved_.push_back(UnresolvedInclude{
          IncludeSite{file, line.line, written(line, raw, macro)}, raw,
          "its name is no text of code page " + std::to_string(reading.encoding.name_code_page)});
      return;
    }
    name = std::move(utf8);
  }
  if (input_.platform == Platform::windows) {
    std::replace(name.begin(), name.end(), '\\', '/');
  }
  IncludeSite site{file, line.line, written(line, name, macro)};
  // A file an .include reaches is the assembler's alone.
  std::size_t reached_as = context.reading;
  if (line.assembler) {
    Reading plain{lexing_of(Dialect::plain_assembler), reading.encoding};
    reached_as = reading_index(plain);
  }
  bool read_it = !line.binary;  // .incbin data is not read
  bool tell_missing = !line.optional && certainty == Certainty::certain;
  if (is_absolute_path(name)) {
    if (files_.is_file(name)) {
      if (read_it) {
        reach(name, reached_as, -1, site);
      }
    } else if (tell_missing) {
      unresolved_.push_back(UnresolvedInclude{site, name, ""});
    }
    return;
  }
  // The assembler looks in the working directory and the include
  // directories, never beside the file; the preprocessor looks beside the
  // file first for a quoted name.
  if (!angled && !line.assembler && !line.next) {
    std::string beside = joined(directory_of(file), name);
    if (files_.is_file(beside)) {
      if (read_it) {
        reach(beside, reached_as, -1, site);
      }
      return;
    }
  }
  std::size_t start =
      line.next && context.through >= 0 ? static_cast<std::size_t>(context.through) + 1 : 0;
  const std::vector<std::size_t>& found = hits(name, start);
  if (found.empty()) {
    if (tell_missing) {
      unresolved_.push_back(UnresolvedInclude{site, name, ""});
    }
    return;
  }
  std::size_t first = found.front();
  const SearchEntry& entry = search_[first];
  std::string path = joined(entry.directory, name);
  if (entry.candidate >= 0) {
    auto candidate = static_cast<std::size_t>(entry.candidate);
    if (!needed_[candidate]) {
      needed_[candidate] = true;
      needed_by_[candidate] = site;
    }
    std::string normal;
    if (!normalize_path(path, normal)) {
      normal = path;
    }
    found_.emplace(case_key(name, case_rule_), FoundThroughDirectory{name, normal, site});
  }
  if (read_it) {
    reach(path, reached_as, static_cast<long>(first), site);
  }
  resolutions_.push_back(Resolution{site, name, start, first});
}

void Follower::scan(const Key& key) {
  const std::string& path = key.first;
  const Reached reached = reached_.at(key);
  const Reading reading = readings_[key.second];
  std::string text;
  ReadResult read = files_.read(path, text);
  if (read.status != ReadResult::Status::read) {
    if (read.status == ReadResult::Status::failed) {
      unreadable_.push_back(path);
    }
    not_read_.push_back(NotRead{path, std::move(read), reached.by});
    return;
  }
  // Names are in the code page where the compiler reads them so and the
  // text does not say otherwise: cl reads a file with a byte order mark as
  // Unicode, and once the text is made UTF-8 its names are too.
  bool names_in_code_page = reading.encoding.name_code_page != 0;
  ByteOrderMark mark = decode_byte_order(text);
  if (mark == ByteOrderMark::utf16) {
    names_in_code_page = false;
  } else if (reading.encoding.text_in_code_page) {
    std::string utf8;
    if (mark == ByteOrderMark::utf8) {
      names_in_code_page = false;
    } else if (files_.from_code_page(reading.encoding.name_code_page, text, utf8)) {
      text = std::move(utf8);
      names_in_code_page = false;
    }
  }
  ScannedFile scanned = scan_text(text, reading.lexing);
  for (Definition& definition : scanned.definitions) {
    definitions_[definition.name].push_back(std::move(definition));
    ++definition_count_;
  }
  Context context{&path, key.second, reached.through, names_in_code_page};
  for (const IncludeLine& line : scanned.includes) {
    if (line.form == IncludeLine::Form::macro) {
      macros_.push_back(MacroSite{path, line, key.second, reached.through, names_in_code_page, {}});
      continue;
    }
    resolve(context, line, line.name, line.form == IncludeLine::Form::angled, "",
            Certainty::certain);
  }
}

void Follower::tell_ambiguous(FollowResult& result) {
  // What the target gets: its own directories, and the candidates needed.
  std::vector<bool> gets(search_.size());
  for (std::size_t i = 0; i < search_.size(); ++i) {
    gets[i] = search_[i].candidate < 0 || needed_[static_cast<std::size_t>(search_[i].candidate)];
  }
  std::set<std::pair<std::string, std::size_t>> sites;
  for (const Resolution& resolution : resolutions_) {
    if (allowed_.count(case_key(resolution.name, case_rule_)) != 0) {
      continue;
    }
    const std::vector<std::size_t>& found = hits(resolution.name, resolution.start);
    if (std::count_if(found.begin(), found.end(), [&](std::size_t i) { return gets[i]; }) < 2) {
      continue;
    }
    auto shown = [&](std::size_t i) {
      std::string path = joined(search_[i].directory, resolution.name);
      std::string normal;
      return normalize_path(path, normal) ? normal : path;
    };
    std::string first = joined(search_[resolution.found].directory, resolution.name);
    std::string identity = files_.identity(first);
    AmbiguousInclude ambiguous{resolution.site, shown(resolution.found), {}};
    for (std::size_t i : found) {
      // One file reached by two paths (a link, a directory given twice)
      // hides nothing.
      if (i > resolution.found && gets[i] &&
          files_.identity(joined(search_[i].directory, resolution.name)) != identity) {
        ambiguous.hidden.push_back(shown(i));
      }
    }
    if (!ambiguous.hidden.empty() &&
        sites.emplace(resolution.site.file, resolution.site.line).second) {
      result.ambiguous.push_back(std::move(ambiguous));
    }
  }
}

FollowResult Follower::run() {
  needed_.assign(input_.candidates.size(), false);
  needed_by_.assign(input_.candidates.size(), IncludeSite{});
  for (const std::string& source : input_.sources) {
    std::size_t reading = reading_of_source(source);
    // A forced include stands before the source's first line, read as it.
    for (const std::string& forced : input_.forced_includes) {
      reach(forced, reading, -1, IncludeSite{source, 0, "-include \"" + forced + "\""});
    }
    reach(source, reading, -1, IncludeSite{});
  }
  // Until nothing new is read: the files, then the macro includes through
  // every definition seen so far (a definition may come from a file that a
  // macro include reached).
  std::size_t macro_pass_definitions = static_cast<std::size_t>(-1);
  for (;;) {
    while (!queue_.empty()) {
      Key key = std::move(queue_.front());
      queue_.pop_front();
      scan(key);
    }
    if (definition_count_ == macro_pass_definitions && macros_.empty()) {
      break;
    }
    std::size_t before = reached_.size();
    macro_pass_definitions = definition_count_;
    for (std::size_t m = 0; m < macros_.size(); ++m) {
      MacroSite& site = macros_[m];
      Expansion expansion = expand_include(site.line.name, definitions_);
      if (expansion.unfollowable && unfollowable_sites_.emplace(site.file, site.line.line).second) {
        unfollowable_.push_back(site.file + ":" + std::to_string(site.line.line) + ": #include " +
                                site.line.name + " (" + expansion.reason + ")");
      }
      Context context{&site.file, site.reading, site.through, site.names_in_code_page};
      for (const std::vector<std::string>* names :
           {&expansion.names, &expansion.through_undefined}) {
        // A call on a name defined nowhere (STR(OPENSBI_EXTERNAL_SBI_TYPES))
        // names a file only where one is there; elsewhere it is dead.
        Certainty certainty =
            names == &expansion.names ? Certainty::certain : Certainty::only_if_found;
        for (const std::string& header : *names) {
          if (header.size() < 2 || !site.resolved.insert(header).second) {
            continue;
          }
          bool angled = header.front() == '<';
          IncludeLine line = site.line;
          line.form = angled ? IncludeLine::Form::angled : IncludeLine::Form::quoted;
          // `context` points into `site`: resolve() only queues files, and
          // macros_ grows only as they are scanned.
          resolve(context, line, header.substr(1, header.size() - 2), angled, site.line.name,
                  certainty);
        }
      }
    }
    if (queue_.empty() && reached_.size() == before &&
        definition_count_ == macro_pass_definitions) {
      break;
    }
  }

  FollowResult result;
  for (std::size_t i = 0; i < input_.candidates.size(); ++i) {
    if (needed_[i]) {
      result.needed.push_back(NeededDirectory{input_.candidates[i], needed_by_[i]});
    }
  }
  for (const auto& [key, reached] : reached_) {
    if (result.files_read.empty() || result.files_read.back() != key.first) {
      result.files_read.push_back(key.first);
    }
  }
  for (auto& [key, found] : found_) {
    result.found.push_back(std::move(found));
  }
  tell_ambiguous(result);
  result.unfollowable = std::move(unfollowable_);
  result.unresolved = std::move(unresolved_);
  result.not_read = std::move(not_read_);
  result.unreadable = std::move(unreadable_);
  return result;
}

}  // namespace

CaseRule case_rule_of(Platform platform) {
  return platform == Platform::posix ? CaseRule::exact : CaseRule::unicode_simple;
}

bool TreeFiles::normal_path(const std::string& path, std::string& normal) {
  return normalize_path(path, normal);
}

std::string TreeFiles::identity(const std::string& path) {
  std::string normal;
  return normalize_path(path, normal) ? normal : path;
}

bool is_absolute_path(const std::string& path) {
  return (!path.empty() && path[0] == '/') ||
         (path.size() >= 3 && path[1] == ':' && path[2] == '/');
}

bool normalize_path(const std::string& path, std::string& normal) {
  std::string root;
  if (path.rfind("//", 0) == 0) {
    root = "//";
  } else if (!path.empty() && path[0] == '/') {
    root = "/";
  } else if (path.size() >= 3 && path[1] == ':' && path[2] == '/') {
    root = path.substr(0, 3);
  }
  std::vector<std::string> names;
  std::size_t begin = root.size();
  while (begin <= path.size()) {
    std::size_t end = path.find('/', begin);
    if (end == std::string::npos) {
      end = path.size();
    }
    std::string name = path.substr(begin, end - begin);
    if (name == "..") {
      if (names.empty()) {
        return false;
      }
      names.pop_back();
    } else if (!name.empty() && name != ".") {
      names.push_back(std::move(name));
    }
    begin = end + 1;
  }
  std::string out = root;
  for (std::size_t i = 0; i < names.size(); ++i) {
    out += (i == 0 ? "" : "/") + names[i];
  }
  normal = std::move(out);
  return true;
}

FollowResult follow_includes(const FollowInput& input, TreeFiles& files) {
  Follower follower(input, files);
  return follower.run();
}

}  // namespace fernwright::scan
