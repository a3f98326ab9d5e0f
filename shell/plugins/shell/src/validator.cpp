#include "validator.hpp"

#include <cstddef>
#include <limits>
#include <memory>
#include <optional>
#include <string>

namespace trellis::plugins::shell {
namespace {

using ByteSet = std::bitset<256>;
using Step = Validator::Step;

// Bounds on what the expression may cost, so that a rule cannot blow up the matcher either.
constexpr int max_nesting = 64;
constexpr std::size_t max_steps = 20000;
constexpr int unbounded = -1;

struct Node {
    enum class Kind { Bytes, Concat, Alternation, Repeat, Begin, End } kind;
    ByteSet bytes;
    std::vector<std::unique_ptr<Node>> children;
    int min = 0;
    int max = 0;  // unbounded or a count
};
using NodePtr = std::unique_ptr<Node>;

NodePtr make(Node::Kind kind) {
    auto node = std::make_unique<Node>();
    node->kind = kind;
    return node;
}

ByteSet range(unsigned char first, unsigned char last) {
    ByteSet bytes;
    for (unsigned c = first; c <= last; ++c) bytes.set(c);
    return bytes;
}

ByteSet digits() { return range('0', '9'); }
ByteSet word() { return range('a', 'z') | range('A', 'Z') | digits() | range('_', '_'); }
ByteSet space() { return range('\t', '\r') | range(' ', ' '); }

class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    Result<NodePtr> parse() {
        auto node = alternation(0);
        if (!node) return node;
        if (pos_ != text_.size()) return fail("unmatched )");
        return node;
    }

private:
    Error fail(const std::string& what) const { return Error{what + " at offset " + std::to_string(pos_)}; }
    bool at_end() const { return pos_ >= text_.size(); }
    char peek() const { return text_[pos_]; }

    Result<NodePtr> alternation(int depth) {
        if (depth > max_nesting) return fail("groups nested too deeply");
        auto first = concatenation(depth);
        if (!first || at_end() || peek() != '|') return first;
        auto node = make(Node::Kind::Alternation);
        node->children.push_back(std::move(first.value()));
        while (!at_end() && peek() == '|') {
            ++pos_;
            auto next = concatenation(depth);
            if (!next) return next;
            node->children.push_back(std::move(next.value()));
        }
        return node;
    }

    Result<NodePtr> concatenation(int depth) {
        auto node = make(Node::Kind::Concat);
        while (!at_end() && peek() != '|' && peek() != ')') {
            auto atom = this->atom(depth);
            if (!atom) return atom;
            auto repeated = quantified(std::move(atom.value()));
            if (!repeated) return repeated;
            node->children.push_back(std::move(repeated.value()));
        }
        return node;
    }

    Result<NodePtr> atom(int depth) {
        char c = text_[pos_++];
        switch (c) {
        case '^': return make(Node::Kind::Begin);
        case '$': return make(Node::Kind::End);
        case '.': return bytes(~(range('\n', '\n') | range('\r', '\r')));
        case '[': return bracket();
        case '\\': {
            auto escaped = escape();
            if (!escaped) return escaped.error();
            return bytes(*escaped);
        }
        case '(': {
            if (text_.substr(pos_, 2) == "?:") {
                pos_ += 2;
            } else if (!at_end() && peek() == '?') {
                return fail("unsupported group");
            }
            auto inner = alternation(depth + 1);
            if (!inner) return inner;
            if (at_end() || peek() != ')') return fail("missing )");
            ++pos_;
            return inner;
        }
        case '*':
        case '+':
        case '?':
        case '{': return fail("nothing to repeat");
        default: return bytes(range(c, c));
        }
    }

    static Result<NodePtr> bytes(ByteSet set) {
        auto node = make(Node::Kind::Bytes);
        node->bytes = set;
        return node;
    }

    // After a backslash, outside or inside brackets.
    Result<ByteSet> escape() {
        if (at_end()) return fail("trailing \\");
        char c = text_[pos_++];
        switch (c) {
        case 'd': return digits();
        case 'D': return ~digits();
        case 'w': return word();
        case 'W': return ~word();
        case 's': return space();
        case 'S': return ~space();
        case 't': return range('\t', '\t');
        case 'n': return range('\n', '\n');
        case 'r': return range('\r', '\r');
        case 'v': return range('\v', '\v');
        case 'f': return range('\f', '\f');
        default: break;
        }
        auto byte = static_cast<unsigned char>(c);
        if ((byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z'))
            return fail("unsupported escape");
        return range(byte, byte);
    }

    Result<NodePtr> bracket() {
        bool negated = !at_end() && peek() == '^';
        if (negated) ++pos_;
        ByteSet set;
        bool first = true;
        for (;;) {
            if (at_end()) return fail("missing ]");
            if (peek() == ']' && !first) break;
            first = false;
            auto low = bracket_item();
            if (!low) return low.error();
            bool is_range = pos_ + 1 < text_.size() && peek() == '-' && text_[pos_ + 1] != ']';
            if (!is_range) {
                set |= low->first;
                continue;
            }
            ++pos_;
            auto high = bracket_item();
            if (!high) return high.error();
            if (!low->single || !high->single || *low->single > *high->single) return fail("bad range");
            set |= range(*low->single, *high->single);
        }
        ++pos_;
        return bytes(negated ? ~set : set);
    }

    struct Item {
        ByteSet first;
        std::optional<unsigned char> single;  // set when the item is one byte, for ranges
    };

    Result<Item> bracket_item() {
        char c = text_[pos_++];
        if (c == '[' && !at_end() && (peek() == ':' || peek() == '.' || peek() == '='))
            return fail("unsupported class");
        if (c != '\\') {
            auto byte = static_cast<unsigned char>(c);
            return Item{range(byte, byte), byte};
        }
        if (!at_end() && peek() == 'b') {  // a backspace inside brackets
            ++pos_;
            return Item{range('\b', '\b'), '\b'};
        }
        auto escaped = escape();
        if (!escaped) return escaped.error();
        std::optional<unsigned char> single;
        if (escaped->count() == 1)
            for (unsigned b = 0; b < 256; ++b)
                if (escaped->test(b)) single = static_cast<unsigned char>(b);
        return Item{*escaped, single};
    }

    Result<NodePtr> quantified(NodePtr atom) {
        while (!at_end()) {
            int min = 0;
            int max = 0;
            char c = peek();
            if (c == '*') {
                min = 0, max = unbounded, ++pos_;
            } else if (c == '+') {
                min = 1, max = unbounded, ++pos_;
            } else if (c == '?') {
                min = 0, max = 1, ++pos_;
            } else if (c == '{') {
                ++pos_;
                auto counts = braces();
                if (!counts) return counts.error();
                min = counts->first, max = counts->second;
            } else {
                break;
            }
            if (atom->kind == Node::Kind::Begin || atom->kind == Node::Kind::End) return fail("nothing to repeat");
            if (!at_end() && peek() == '?') ++pos_;
            auto repeat = make(Node::Kind::Repeat);
            repeat->min = min;
            repeat->max = max;
            repeat->children.push_back(std::move(atom));
            atom = std::move(repeat);
        }
        return atom;
    }

    std::optional<int> number() {
        std::size_t start = pos_;
        long value = 0;
        while (!at_end() && peek() >= '0' && peek() <= '9') {
            value = value * 10 + (peek() - '0');
            if (value > static_cast<long>(max_steps)) return std::nullopt;
            ++pos_;
        }
        if (pos_ == start) return std::nullopt;
        return static_cast<int>(value);
    }

    Result<std::pair<int, int>> braces() {
        auto min = number();
        if (!min) return fail("bad repeat count");
        int max = *min;
        if (!at_end() && peek() == ',') {
            ++pos_;
            max = unbounded;
            if (!at_end() && peek() != '}') {
                auto upper = number();
                if (!upper || *upper < *min) return fail("bad repeat count");
                max = *upper;
            }
        }
        if (at_end() || peek() != '}') return fail("missing }");
        ++pos_;
        return std::pair{*min, max};
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

// Emits the steps of a node; recursion follows the expression's nesting, which the parser bounds.
class Emitter {
public:
    bool emit(const Node& node) {
        if (program.size() > max_steps) return false;
        switch (node.kind) {
        case Node::Kind::Bytes: program.push_back({.kind = Step::Kind::Byte, .bytes = node.bytes}); return true;
        case Node::Kind::Begin: program.push_back({.kind = Step::Kind::Begin}); return true;
        case Node::Kind::End: program.push_back({.kind = Step::Kind::End}); return true;
        case Node::Kind::Concat:
            for (const auto& child : node.children)
                if (!emit(*child)) return false;
            return true;
        case Node::Kind::Alternation: return alternation(node, 0);
        case Node::Kind::Repeat: return repeat(node);
        }
        return false;
    }

    std::vector<Step> program;

private:
    int here() const { return static_cast<int>(program.size()); }

    // split(this, rest); this; jump end; rest…
    bool alternation(const Node& node, std::size_t index) {
        if (index + 1 == node.children.size()) return emit(*node.children[index]);
        int split = here();
        program.push_back({.kind = Step::Kind::Split, .next = split + 1});
        if (!emit(*node.children[index])) return false;
        int jump = here();
        program.push_back({.kind = Step::Kind::Jump});
        program[split].other = here();
        if (!alternation(node, index + 1)) return false;
        program[jump].next = here();
        return true;
    }

    bool repeat(const Node& node) {
        const Node& body = *node.children.front();
        for (int i = 0; i < node.min; ++i)
            if (!emit(body)) return false;
        if (node.max == unbounded) {
            int split = here();
            program.push_back({.kind = Step::Kind::Split, .next = split + 1});
            if (!emit(body)) return false;
            program.push_back({.kind = Step::Kind::Jump, .next = split});
            program[split].other = here();
            return true;
        }
        std::vector<int> splits;
        for (int i = node.min; i < node.max; ++i) {
            splits.push_back(here());
            program.push_back({.kind = Step::Kind::Split, .next = here() + 1});
            if (!emit(body)) return false;
        }
        for (int split : splits) program[split].other = here();
        return true;
    }
};

// The set of steps alive at one position of the text, each at most once.
class StepSet {
public:
    explicit StepSet(std::size_t size) : position_(size, 0), steps_() { steps_.reserve(size); }
    void clear() {
        steps_.clear();
        ++generation_;
    }
    bool insert(int step) {
        if (position_[step] == generation_) return false;
        position_[step] = generation_;
        steps_.push_back(step);
        return true;
    }
    const std::vector<int>& steps() const { return steps_; }

private:
    std::vector<std::size_t> position_;
    std::vector<int> steps_;
    std::size_t generation_ = 1;
};

}  // namespace

Result<Validator> Validator::compile(std::string_view expression) {
    auto tree = Parser(expression).parse();
    if (!tree) return tree.error();
    Emitter emitter;
    if (!emitter.emit(**tree)) return Error{"expression too large"};
    emitter.program.push_back({.kind = Step::Kind::Match});
    return Validator(std::move(emitter.program));
}

bool Validator::matches(std::string_view text) const {
    StepSet current(program_.size());
    StepSet next(program_.size());
    std::vector<int> pending;

    // Adds a step and every step reachable from it without consuming a byte, with an explicit
    // stack. Returns whether Match was reached.
    auto follow = [&](StepSet& set, int start, std::size_t at) {
        bool matched = false;
        pending.assign(1, start);
        while (!pending.empty()) {
            int step = pending.back();
            pending.pop_back();
            if (!set.insert(step)) continue;
            const Step& s = program_[step];
            switch (s.kind) {
            case Step::Kind::Jump: pending.push_back(s.next); break;
            case Step::Kind::Split:
                pending.push_back(s.other);
                pending.push_back(s.next);
                break;
            case Step::Kind::Begin:
                if (at == 0) pending.push_back(step + 1);
                break;
            case Step::Kind::End:
                if (at == text.size()) pending.push_back(step + 1);
                break;
            case Step::Kind::Match: matched = at == text.size(); break;
            case Step::Kind::Byte: break;
            }
        }
        return matched;
    };

    bool matched = follow(current, 0, 0);
    for (std::size_t at = 0; at < text.size(); ++at) {
        auto byte = static_cast<unsigned char>(text[at]);
        next.clear();
        matched = false;
        for (int step : current.steps()) {
            const Step& s = program_[step];
            if (s.kind == Step::Kind::Byte && s.bytes.test(byte)) matched = follow(next, step + 1, at + 1) || matched;
        }
        if (next.steps().empty()) return false;
        std::swap(current, next);
    }
    return matched;
}

}  // namespace trellis::plugins::shell
