% Prints the best time in seconds of one message to another process and its answer.
-mode(compile).

echo() -> receive {From, Value} -> From ! Value, echo() end.

ping(_, 0) -> ok;
ping(Echo, Left) -> Echo ! {self(), Left}, receive _ -> ping(Echo, Left - 1) end.

main(_) ->
    Trips = 200000,
    Echo = spawn(fun echo/0),
    Microseconds = [element(1, timer:tc(fun() -> ping(Echo, Trips) end)) || _ <- lists:seq(1, 5)],
    io:format("~g~n", [lists:min(Microseconds) / Trips / 1.0e6]).
