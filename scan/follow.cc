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

namespace fernwright::scan {

namespace {

char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string folded(std::string text, bool fold_case) {
  if (fold_case) {
    std::transform(text.begin(), text.end(), text.begin(), ascii_lower);
  }
  return text;
}

bool ends_with(const std::string& text, const char* suffix) {
  std::string_view tail(suffix);
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::string directory_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string joined(const std::string& directory, const std::string& name) {
  return directory.empty() ? name : directory + "/" + name;
}

Dialect dialect_of_source(const std::string& path, bool with_cpp) {
  if (with_cpp || ends_with(path, ".S") || ends_with(path, ".sx")) {
    return Dialect::preprocessed_assembler;
  }
  if (ends_with(path, ".s")) {
    return Dialect::plain_assembler;
  }
  return Dialect::c_family;
}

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

class Follower {
 public:
  Follower(const FollowInput& input, TreeFiles& files) : input_(input), files_(files) {
    for (const std::string& definition : input.compile_definitions) {
      Definition parsed = parse_compile_definition(definition);
      if (!parsed.name.empty()) {
        definitions_[parsed.name].push_back(parsed);
      }
    }
    for (const std::string& name : input.allow_shadowing) {
      allowed_.insert(folded(name, input.fold_case));
    }
  }

  FollowResult run();

 private:
  struct Reached {
    Dialect dialect = Dialect::c_family;
    // The candidate through which it was found, for #include_next; -1 for
    // none.
    long through = -1;
  };
  struct MacroSite {
    std::string file;
    IncludeLine line;
    Dialect dialect;
    long through;
    std::set<std::string> resolved;  // header names already resolved
  };

  void reach(const std::string& path, Dialect dialect, long through);
  void scan(const std::string& path);
  void resolve(const std::string& file, const IncludeLine& line, const std::string& name,
               bool angled, Dialect dialect, long through, const std::string& macro = "");
  // The candidates from `start` on that have `name`, cached.
  const std::vector<std::size_t>& hits(const std::string& name, std::size_t start);

  const FollowInput& input_;
  TreeFiles& files_;
  DefinitionTable definitions_;
  std::size_t definition_count_ = 0;
  std::unordered_set<std::string> allowed_;
  std::map<std::string, Reached> reached_;  // by normalized path
  std::deque<std::string> queue_;
  std::vector<MacroSite> macros_;
  std::map<std::pair<std::string, std::size_t>, std::vector<std::size_t>> hit_cache_;
  std::unordered_map<std::string, std::size_t> candidate_index_;
  std::vector<bool> needed_;
  std::vector<IncludeSite> needed_by_;
  std::map<std::string, FoundThroughDirectory> found_;
  std::vector<AmbiguousInclude> ambiguous_;
  std::set<std::pair<std::string, std::size_t>> ambiguous_sites_;
  std::vector<std::string> unfollowable_;
  std::set<std::pair<std::string, std::size_t>> unfollowable_sites_;
  std::vector<std::string> unreadable_;
};

void Follower::reach(const std::string& path, Dialect dialect, long through) {
  std::string normal;
  if (is_absolute_path(path)) {
    normal = path;  // a source from outside the tree, read where it is
  } else if (!normalize_path(path, normal)) {
    return;  // outside the tree: not the tree's to read
  }
  auto [at, fresh] = reached_.emplace(normal, Reached{dialect, through});
  if (fresh) {
    queue_.push_back(normal);
    return;
  }
  // Reached again as assembler text where it was read as C: read it again
  // for its .include lines too.
  if (dialect != Dialect::c_family && at->second.dialect == Dialect::c_family) {
    at->second.dialect = Dialect::preprocessed_assembler;
    queue_.push_back(normal);
  }
}

const std::vector<std::size_t>& Follower::hits(const std::string& name, std::size_t start) {
  auto key = std::make_pair(folded(name, input_.fold_case), start);
  auto cached = hit_cache_.find(key);
  if (cached != hit_cache_.end()) {
    return cached->second;
  }
  std::vector<std::size_t> found;
  std::vector<std::string> directories;
  if (files_.directories_with(name, directories)) {
    // From the directories that have the name to the candidates among
    // them: one look-up each, where asking each candidate costs one each.
    if (candidate_index_.empty()) {
      for (std::size_t i = 0; i < input_.candidates.size(); ++i) {
        candidate_index_.emplace(folded(input_.candidates[i], input_.fold_case), i);
      }
    }
    for (const std::string& directory : directories) {
      auto at = candidate_index_.find(folded(directory, input_.fold_case));
      if (at != candidate_index_.end() && at->second >= start) {
        found.push_back(at->second);
      }
    }
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
  } else {
    for (std::size_t i = start; i < input_.candidates.size(); ++i) {
      if (files_.is_file(joined(input_.candidates[i], name))) {
        found.push_back(i);
      }
    }
  }
  return hit_cache_.emplace(key, std::move(found)).first->second;
}

void Follower::resolve(const std::string& file, const IncludeLine& line, const std::string& name,
                       bool angled, Dialect dialect, long through, const std::string& macro) {
  if (name.empty()) {
    return;
  }
  Dialect reached_as = line.assembler                 ? Dialect::plain_assembler
                       : dialect == Dialect::c_family ? Dialect::c_family
                                                      : Dialect::preprocessed_assembler;
  bool read_it = !line.binary;  // .incbin data is not read
  // The assembler looks in the working directory and the include
  // directories, never beside the file; the preprocessor looks beside the
  // file first for a quoted name.
  if (!angled && !line.assembler && !line.next) {
    std::string beside = joined(directory_of(file), name);
    if (files_.is_file(beside)) {
      if (read_it) {
        reach(beside, reached_as, -1);
      }
      return;
    }
  }
  std::size_t start = line.next && through >= 0 ? static_cast<std::size_t>(through) + 1 : 0;
  const std::vector<std::size_t>& found = hits(name, start);
  if (found.empty()) {
    return;  // the toolchain's, or missing: no directory of the tree gives it
  }
  IncludeSite site{file, line.line, written(line, name, macro)};
  std::size_t first = found.front();
  if (!needed_[first]) {
    needed_[first] = true;
    needed_by_[first] = site;
  }
  std::string path = joined(input_.candidates[first], name);
  std::string normal;
  if (!normalize_path(path, normal)) {
    normal = path;
  }
  found_.emplace(folded(name, input_.fold_case), FoundThroughDirectory{name, normal, site});
  if (read_it) {
    reach(path, reached_as, static_cast<long>(first));
  }
  if (found.size() > 1 && allowed_.count(folded(name, input_.fold_case)) == 0 &&
      ambiguous_sites_.emplace(file, line.line).second) {
    AmbiguousInclude ambiguous{site, normal, {}};
    for (std::size_t i = 1; i < found.size(); ++i) {
      std::string hidden = joined(input_.candidates[found[i]], name);
      normalize_path(hidden, hidden);
      ambiguous.hidden.push_back(hidden);
    }
    ambiguous_.push_back(std::move(ambiguous));
  }
}

void Follower::scan(const std::string& path) {
  const Reached reached = reached_.at(path);
  std::string text;
  if (!files_.read(path, text)) {
    unreadable_.push_back(path);
    return;
  }
  ScannedFile scanned = scan_text(text, reached.dialect);
  for (Definition& definition : scanned.definitions) {
    definitions_[definition.name].push_back(std::move(definition));
    ++definition_count_;
  }
  for (const IncludeLine& line : scanned.includes) {
    if (line.form == IncludeLine::Form::macro) {
      macros_.push_back(MacroSite{path, line, reached.dialect, reached.through, {}});
      continue;
    }
    resolve(path, line, line.name, line.form == IncludeLine::Form::angled, reached.dialect,
            reached.through);
  }
}

FollowResult Follower::run() {
  needed_.assign(input_.candidates.size(), false);
  needed_by_.assign(input_.candidates.size(), IncludeSite{});
  std::unordered_set<std::string> with_cpp(input_.assembler_with_cpp.begin(),
                                           input_.assembler_with_cpp.end());
  for (const std::string& source : input_.sources) {
    reach(source, dialect_of_source(source, with_cpp.count(source) != 0), -1);
  }
  // Until nothing new is read: the files, then the macro includes through
  // every definition seen so far (a definition may come from a file that a
  // macro include reached).
  std::size_t macro_pass_definitions = static_cast<std::size_t>(-1);
  for (;;) {
    while (!queue_.empty()) {
      std::string path = std::move(queue_.front());
      queue_.pop_front();
      scan(path);
    }
    if (definition_count_ == macro_pass_definitions && macros_.empty()) {
      break;
    }
    std::size_t before = reached_.size();
    macro_pass_definitions = definition_count_;
    for (std::size_t m = 0; m < macros_.size(); ++m) {
      Expansion expansion = expand_include(macros_[m].line.name, definitions_);
      if (expansion.unfollowable &&
          unfollowable_sites_.emplace(macros_[m].file, macros_[m].line.line).second) {
        unfollowable_.push_back(macros_[m].file + ":" + std::to_string(macros_[m].line.line) +
                                ": #include " + macros_[m].line.name + " (" + expansion.reason +
                                ")");
      }
      std::vector<std::string> headers = expansion.names;
      // A call on a name defined nowhere (STR(OPENSBI_EXTERNAL_SBI_TYPES))
      // names a file only where one is there; elsewhere the include is dead.
      headers.insert(headers.end(), expansion.through_undefined.begin(),
                     expansion.through_undefined.end());
      for (const std::string& header : headers) {
        if (header.size() < 2 || !macros_[m].resolved.insert(header).second) {
          continue;
        }
        bool angled = header.front() == '<';
        IncludeLine line = macros_[m].line;
        line.form = angled ? IncludeLine::Form::angled : IncludeLine::Form::quoted;
        resolve(macros_[m].file, line, header.substr(1, header.size() - 2), angled,
                macros_[m].dialect, macros_[m].through, macros_[m].line.name);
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
  for (const auto& [path, reached] : reached_) {
    result.files_read.push_back(path);
  }
  for (auto& [key, found] : found_) {
    result.found.push_back(std::move(found));
  }
  result.ambiguous = std::move(ambiguous_);
  result.unfollowable = std::move(unfollowable_);
  result.unreadable = std::move(unreadable_);
  return result;
}

}  // namespace

bool is_absolute_path(const std::string& path) {
  return (!path.empty() && path[0] == '/') ||
         (path.size() >= 3 && path[1] == ':' && path[2] == '/');
}

bool normalize_path(const std::string& path, std::string& normal) {
  std::vector<std::string> names;
  std::size_t begin = 0;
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
  std::string out;
  for (const std::string& name : names) {
    out = joined(out, name);
  }
  normal = std::move(out);
  return true;
}

FollowResult follow_includes(const FollowInput& input, TreeFiles& files) {
  Follower follower(input, files);
  return follower.run();
}

}  // namespace fernwright::scan
