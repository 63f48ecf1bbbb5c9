# The sandbox in which GNOME's file manager runs a thumbnailer, with bubblewrap: the system's
# programs and libraries (/usr, and the folders of the root that lead into it) read-only,
# /proc, a minimal /dev, and nothing else of the file system; no network and no shared
# namespaces, and the sandbox ends with its parent. Callers add a fresh /tmp, what the program
# may see, and the folder it starts in (--chdir; GNOME's is /). Sourced by the install and package tests.
#   mapfile -t args < <(sandbox_arguments)
sandbox_arguments() {
  local a=(--ro-bind /usr /usr --ro-bind-try /etc/ld.so.cache /etc/ld.so.cache) d
  for d in /bin /sbin /lib /lib32 /lib64 /libx32; do
    if [ -L "$d" ]; then
      a+=(--symlink "$(readlink "$d")" "$d")
    elif [ -d "$d" ]; then
      a+=(--ro-bind "$d" "$d")
    fi
  done
  a+=(--proc /proc --dev /dev --setenv GIO_USE_VFS local --unshare-all --die-with-parent)
  printf '%s\n' "${a[@]}"
}
