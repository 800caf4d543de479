/*
 * Logs a caller in by name and password against the players' file, or registers a new name, and
 * sets the call's callerName on success. logIn repeats askName, a lookup, and then checkPassword
 * or registerName until one of them returns true. Wrong answers and prompts are counted in wrong_
 * and prompts_ across that whole loop, so choosing another name does not start either count again.
 * A login given up here leaves through end, which exits the door. Typed secrets are held in the
 * editor's input line, and in registerName's `first`, and are wiped as soon as they have been
 * used.
 */
#include "game/caller_login.h"

#include "ledger/password_hash.h"
#include "text/log_field.h"
#include "text/text.h"

namespace rattlebone {
namespace {

// The wait after the nth wrong answer (from 1): 1, 2, 4 seconds.
double waitAfter(int wrong) {
    // `wrong` must be at least 1, as a shift by a negative count is undefined.
    return static_cast<double>(1 << (wrong - 1));
}

}  // namespace

void CallerLogin::logIn() {
    // The login's prompts have a short inactivity limit of their own.
    struct Limit {
        LineEditor& editor;
        // Runs however logIn is left, by return or by exception. It sets the usual limit and
        // notice, not whatever the editor held before.
        ~Limit() {
            editor.inactivitySeconds = LineEditor::kInactivitySeconds;
            editor.inactivityNotice = "No input in 5 minutes! You will now be returned to the BBS.";
        }
    } limit{editor_};
    editor_.inactivitySeconds = kPromptSeconds;
    editor_.inactivityNotice = "No input in 60 seconds. Good-bye.";
    terminal_.printLine();
    say("Welcome to the craps table of " +
        (Text::trimPadding(call_.bbsName).empty() ? std::string("this board")
                                                  : std::string(Text::trimPadding(call_.bbsName))) +
        ".");
    say("Give your player name and password; a new name is registered.");
    for (;;) {
        const std::string name = askName();
        // Kept for end, which puts it in the call's context when the login fails.
        name_ = name;
        const PlayersFile::Look look = players().find(name);
        // Found without an entry is a damaged record; it is turned away first, so that it is not
        // taken for a new name below.
        if (look.found && !look.entry)
            refuse(name, "damaged", "That name cannot log in now: the sysop must reset it.");
        if (look.entry && PlayersFile::locked(*look.entry, now()))
            refuse(name, "locked", "That name is locked for now. Try again later.");
        // An entry with an empty hash counts as new: the caller chooses a password and
        // registerName fills in the existing entry.
        const bool known = look.entry && !look.entry->hash.empty();
        // False comes only from registerName, when the name was taken meanwhile, and leads back to
        // the name prompt; checkPassword either returns true or does not return.
        if (known ? checkPassword(name, look.entry->hash) : registerName(name)) {
            call_.callerName = name;
            return;
        }
    }
}

std::string CallerLogin::askName() {
    for (;;) {
        countPrompt();
        terminal_.print("Player name: ", 10);
        terminal_.print("", 15);
        editor_.maxInputLength = kNameLength;
        editor_.readLine();
        const std::string name = PlayersFile::usableName(editor_.inputLine);
        if (!name.empty()) return name;
        say("A name needs a letter or a digit, and no control characters.", 12);
    }
}

void CallerLogin::askSecret(const std::string& prompt) {
    countPrompt();
    terminal_.print(prompt, 10);
    terminal_.print("", 15);
    // Room for the longest line at once, so that no copy of it is left
    // behind by a growing string.
    editor_.inputLine.reserve(LineEditor::kLineCap + 1);
    // Set to the cap that the reservation was made for, so the typed line stays within it.
    editor_.maxInputLength = LineEditor::kLineCap;
    editor_.concealed = true;
    editor_.readLine();
}

bool CallerLogin::checkPassword(const std::string& name, const std::string& hash) {
    for (;;) {
        askSecret("Password: ");
        const bool right = PasswordHash::matches(hash, editor_.inputLine);
        // Wiped straight after the comparison, before the players' file or the log is touched.
        PasswordHash::wipe(editor_.inputLine);
        const std::string stamp = PlayersFile::stamp(runtime_.clock());
        if (right) {
            players().update(name, [&](PlayersFile::Look& look) {
                // The entry seen by logIn may have gone or changed since, so it is tested again
                // inside each update.
                if (!look.entry) return false;
                look.entry->lastLogin = stamp;
                look.entry->failures.clear();
                // A right password clears a timed lock but leaves one set by the sysop in place.
                if (look.entry->lockedUntil != PlayersFile::kSysopLock)
                    look.entry->lockedUntil.clear();
                return true;
            });
            write("login caller=" + LogField::quotedName(name));
            return true;
        }
        bool locked = false;
        int failures = 0;
        players().update(name, [&](PlayersFile::Look& look) {
            if (!look.entry) return false;
            locked = PlayersFile::countFailure(*look.entry, now());
            failures = static_cast<int>(look.entry->failures.size());
            return true;
        });
        write("login-failed caller=" + LogField::quotedName(name) +
              " failures=" + std::to_string(locked ? PlayersFile::kFailuresToLock : failures));
        if (locked) {
            write("login-locked caller=" + LogField::quotedName(name) + " minutes=" +
                  std::to_string(PlayersFile::kLockSeconds / 60));
            // wrong_ is not raised on this path, so the wait is worked out for the answer just
            // given: with wrong_ at 1 it is 2 seconds. The min caps it at the wait for the last
            // permitted wrong answer.
            pause(waitAfter(std::min(wrong_ + 1, kWrongAnswers)));
            say("Too many wrong answers: that name is locked for now.", 12);
            end("login locked");
        }
        wrongAnswer("Wrong password.");
    }
}

bool CallerLogin::registerName(const std::string& name) {
    say("A new player: choose a password or PIN of " + std::to_string(kShortestPassword) +
        " characters or more.");
    std::string first;
    first.reserve(LineEditor::kLineCap + 1);
    for (;;) {
        askSecret("Password: ");
        // Too short is no wrong answer and brings no wait, but the repeated prompt still counts
        // towards kPrompts.
        if (editor_.inputLine.size() < kShortestPassword) {
            PasswordHash::wipe(editor_.inputLine);
            say("That is too short.", 12);
            continue;
        }
        // Copied into the room reserved above, so `first` need not grow and leave a copy behind.
        first.assign(editor_.inputLine);
        PasswordHash::wipe(editor_.inputLine);
        askSecret("Once more: ");
        const bool same = first == editor_.inputLine;
        PasswordHash::wipe(editor_.inputLine);
        if (same) break;
        PasswordHash::wipe(first);
        wrongAnswer("The two did not match.");
    }
    // Made before the update, so `first` can be wiped at once and the callback handles only the
    // hash.
    std::string hash = PasswordHash::make(first);
    PasswordHash::wipe(first);
    const std::string stamp = PlayersFile::stamp(runtime_.clock());
    bool taken = false;
    players().update(name, [&](PlayersFile::Look& look) {
        // Another node may have registered the name meanwhile.
        if (look.found && (!look.entry || !look.entry->hash.empty())) {
            taken = true;
            return false;
        }
        // A new name gets a fresh entry, while one with an empty hash keeps its entry and receives
        // the new hash.
        if (!look.entry) look.entry.emplace().name = name;
        look.entry->hash = hash;
        look.entry->lastLogin = stamp;
        look.entry->failures.clear();
        return true;
    });
    if (taken) {
        say("That name was taken a moment ago: choose another.", 12);
        return false;
    }
    write("login-registered caller=" + LogField::quotedName(name));
    return true;
}

// Returns only when another try is allowed; at kWrongAnswers it ends the call. The wait comes
// before the message, so each answer is told later than the one before.
void CallerLogin::wrongAnswer(const std::string& why) {
    ++wrong_;
    pause(waitAfter(wrong_));
    if (wrong_ >= kWrongAnswers) {
        say(why + " That is " + std::to_string(kWrongAnswers) + " wrong answers: good-bye.", 12);
        end("login failed");
    }
    say(why + " Try again.", 12);
}

// `why` is the word for the log and `told` the sentence for the caller.
void CallerLogin::refuse(const std::string& name, const std::string& why,
                         const std::string& told) {
    write("login-refused caller=" + LogField::quotedName(name) + " why=" + why);
    say(told, 12);
    end("login refused");
}

void CallerLogin::end(const std::string& cause, ExitStatus status) {
    // The call log's end line names the name the caller gave.
    if (!name_.empty()) call_.callerName = name_;
    call_.endCause = cause;
    exit_.exitDoor(status);
}

void CallerLogin::pause(double seconds) {
    // The caller's keys typed meanwhile are dropped; the wait wakes for
    // them, for a hang-up and for a signal, and ends on time.
    const double until = runtime_.clock().elapsedSeconds() + seconds;
    for (;;) {
        supervisor_.pollPoint();
        supervisor_.checkCarrier();
        // Both key sources are emptied on each pass, so keys typed during the wait do not answer
        // the next prompt.
        while (!traps_.readKey().empty()) {
        }
        while (!callerKeys_.next().empty()) {
        }
        // Worked out anew after each wake, since input can end a wait before its time.
        const double left = until - runtime_.clock().elapsedSeconds();
        if (left <= 0) return;
        runtime_.waitForInput(callerKeys_.wait(left));
    }
}

void CallerLogin::say(const std::string& text, int colour) {
    terminal_.print(text, colour);
    terminal_.printLine();
}

void CallerLogin::countPrompt() {
    // Counts name and password prompts alike, so a registration uses at least three. The prompt
    // numbered kPrompts is still shown; the next one ends the call.
    if (++prompts_ > kPrompts) {
        say("That is enough tries: good-bye.", 12);
        end("login failed");
    }
}

std::int64_t CallerLogin::now() {
    // The time goes through the same stamp text as the file's own records; a stamp that cannot be
    // read back counts as 0.
    return PlayersFile::secondsOf(PlayersFile::stamp(runtime_.clock())).value_or(0);
}

PlayersFile CallerLogin::players() {
    // Built anew for each use. Its callbacks hold `this`, so the object must not outlive the
    // login; they keep signals and hang-ups served while a lock is waited for.
    return PlayersFile(runtime_.files(), runtime_.clock(),
                       {[this](int handle, double seconds) {
                            return runtime_.waitForLock(handle, seconds);
                        },
                        [this] {
                            supervisor_.pollPoint();
                            supervisor_.checkCarrier();
                        }});
}

void CallerLogin::write(const std::string& line) {
    // With no log set, the line is dropped.
    if (log) log(line);
}

}  // namespace rattlebone
