# The dependencies go one way: the programs (manager/, export/, migrate/,
# backup/) use console/ and storage/, the first three start/ too; start/
# (the programs' start) uses console/ and storage/, which know nothing of
# each other nor of the programs; common/ knows nothing of anyone.
# Usage: dependencies_test.sh SOURCE-DIR
set -u
src=$1
status=0

# FOLDER may include headers only from the folders listed after it.
allow() {
    folder=$1
    shift
    for file in "$src/$folder"/*.h "$src/$folder"/*.cpp; do
        [ -e "$file" ] || continue
        for used in $(sed -n 's/^#include "\([a-z_]*\)\/.*"/\1/p' "$file" | sort -u); do
            ok=no
            for allowed in "$folder" "$@"; do
                [ "$used" = "$allowed" ] && ok=yes
            done
            if [ $ok = no ]; then
                echo "${file#$src/} includes from $used/"
                status=1
            fi
        done
    done
}

allow common
allow console common
allow storage common
allow start console storage common
allow manager start console storage common
allow export start console storage common
allow migrate start console storage common
allow backup console storage common
exit $status
