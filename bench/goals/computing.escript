% Prints the best time in seconds of 64 processes that each add up 400,000 numbers, started one by one by
% one process, which waits for all of their answers. Run with ERL_FLAGS="+S N" for N schedulers.
-mode(compile).

sum(0, Total) -> Total;
sum(N, Total) -> sum(N - 1, Total + N).

work(Parent) -> Parent ! {done, sum(400000, 0)}.

await(0) -> ok;
await(Left) -> receive {done, _} -> await(Left - 1) end.

run() ->
    Self = self(),
    [spawn(fun() -> work(Self) end) || _ <- lists:seq(1, 64)],
    await(64).

main(_) ->
    Microseconds = [element(1, timer:tc(fun run/0)) || _ <- lists:seq(1, 5)],
    io:format("~g~n", [lists:min(Microseconds) / 1.0e6]).
