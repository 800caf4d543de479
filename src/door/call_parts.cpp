/*
 * Builds the parts of one call and wires them together, then copies the call's options into the
 * shared context and web page target. Members are built in the order the struct declares them,
 * whatever order this list has, so moving a declaration can make a constructor use a part that
 * does not exist yet. Several parts take references to later ones, as the exit does to the link.
 */
#include "door/call_parts.h"

namespace rattlebone {

CallParts::CallParts(RuntimeServices& runtime, const CallOptions& options)
    : keyTraps(runtime),
      doorExit(runtime, link),
      link(runtime, context, doorExit),
      statusBar(runtime, context, terminal),
      timeKeeper(runtime, context, terminal, statusBar, doorExit),
      supervisor(keyTraps, statusBar, link, timeKeeper),
      terminal(runtime, context, statusBar, supervisor),
      callerKeys(runtime.serial(), runtime.clock(), options.utf8),
      editor(runtime, context, keyTraps, terminal, supervisor, doorExit, callerKeys),
      closing(terminal, doorExit, context.programName),
      login(runtime, context, keyTraps, terminal, editor, callerKeys, supervisor, doorExit),
      errorTrap(runtime, context, terminal, timeKeeper, closing, doorExit),
      sysopKeys(runtime, context, keyTraps, terminal, editor, statusBar, link, timeKeeper, closing,
                callerKeys),
      bulletins(runtime, context, config.bulletinFile, config.scoreFile, webPage),
      ledger(runtime, context, config.bulletinFile, config.scoreFile, keyTraps, supervisor,
             bulletins),
      admission(context, terminal, keyTraps, closing, ledger),
      diceView(context, terminal),
      instructions(terminal, editor),
      title(terminal, editor, keyTraps),
      game(runtime, context, terminal, editor, diceView, instructions, ledger) {
    // The parts are already built here, so their constructors could not see these values in the
    // context; callerKeys is therefore given the option directly.
    context.utf8 = options.utf8;
    webPage.file = options.webPage;
    webPage.extra = true;
    context.telnet = options.telnet;
}

}  // namespace rattlebone
