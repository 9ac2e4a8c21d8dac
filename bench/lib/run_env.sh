# Sourced by the bench scripts. run_env prints the environment of a fresh set of the
# program's folders, so runs never meet: the program folder's ($bin) files are linked
# into a folder of the run's own under $work, where the program keeps its settings
# file. $1, when given, is that file's content.
run_env() {
  local d f
  d=$(mktemp -d "$work/home.XXXX")
  mkdir -p "$d"/{app,documents,windows,startup,programs,start_menu,program_files}
  for f in "$bin"/*; do
    [ "$(basename "$f")" = Tolvane.xml ] || ln -s "$f" "$d/app/"
  done
  [ -z "${1:-}" ] || printf '%s\n' "$1" >"$d/app/Tolvane.xml"
  echo TOLVANE_APP_DIR="$d/app" TOLVANE_MY_DOCUMENTS_DIR="$d/documents" TOLVANE_WINDOWS_DIR="$d/windows" \
    TOLVANE_STARTUP_DIR="$d/startup" TOLVANE_PROGRAMS_DIR="$d/programs" \
    TOLVANE_START_MENU_DIR="$d/start_menu" TOLVANE_PROGRAM_FILES_DIR="$d/program_files" \
    TOLVANE_REGISTRY="$d/registry.xml" TOLVANE_SESSION_DIR="$d/session" HOME="$d" \
    XDG_CONFIG_HOME="$d/config" XDG_DATA_HOME="$d/data" TOLVANE_AUDIO=null
}
