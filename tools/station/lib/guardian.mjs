// A shell that outlives us: when our end of its input closes (even after SIGKILL), it ends
// every process group we registered with it. "forget <pid>" drops one that has ended (so a
// reused number is never hit); "done" tells it we cleaned up ourselves.
export const GUARDIAN = `
trap '' INT HUP
groups=
dir=
while IFS= read -r line; do
  case "$line" in
    done) exit 0 ;;
    "dir "/*lumra-station-*) dir=\${line#dir } ;;
    "forget "*) groups=\$(echo " $groups " | sed "s/ \${line#forget } / /") ;;
    ''|*[!0-9]*) ;;
    *) groups="$groups $line" ;;
  esac
done
for g in $groups; do kill -s TERM -- "-$g" 2>/dev/null; done
sleep 2
for g in $groups; do kill -s KILL -- "-$g" 2>/dev/null; done
if [ -n "$dir" ]; then rm -rf -- "$dir"; fi
`;
