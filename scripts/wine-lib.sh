# Sourced by scripts/test and scripts/run: a Wine prefix of the project's own, never the user's.

# wine_env PREFIX: the environment every Wine call of the project runs with.
wine_env() {
    export WINEPREFIX="$1"
    export WINEDEBUG=-all
    export WINEARCH=win64
    export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
    export WINELOADER=/usr/lib/wine/wine64
}

# start_xvfb [WIDTHxHEIGHT]: a private X server on a free display (1024x768 unless given);
# sets DISPLAY and XVFB_PID.
start_xvfb() {
    local dfile
    dfile=$(mktemp)
    Xvfb -displayfd 3 -screen 0 "${1:-1024x768}x24" -nolisten tcp 3>"$dfile" >/dev/null 2>&1 &
    XVFB_PID=$!
    for _ in $(seq 1 100); do
        [ -s "$dfile" ] && break
        sleep 0.1
    done
    export DISPLAY=":$(head -n1 "$dfile")"
    rm -f "$dfile"
}

# make_prefix PREFIX: a fresh prefix with a virtual desktop, so that windows get frames
# even without a window manager.
make_prefix() {
    rm -rf "$1"
    mkdir -p "$(dirname "$1")"
    wine_env "$1"
    /usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1 </dev/null
    /usr/lib/wine/wine64 reg add 'HKCU\Software\Wine\Explorer' /v Desktop /t REG_SZ /d Default /f >/dev/null 2>&1
    /usr/lib/wine/wine64 reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /t REG_SZ /d 1024x768 /f >/dev/null 2>&1
    wineserver -w
}

# start_wineserver: a persistent server, and Wine started once with its output detached,
# or CTest waits seconds for every test.
start_wineserver() {
    wineserver -p
    /usr/lib/wine/wine64 cmd /c exit >/dev/null 2>&1 </dev/null || true
}

stop_wineserver() {
    wineserver -k 2>/dev/null || true
}
